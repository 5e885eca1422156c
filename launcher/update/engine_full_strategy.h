// The update strategy for a complete engine package: a zip holding the whole engine tree and its
// "checksums.txt", unpacked into an emptied "engine_staging".
#pragma once

#include <cstdint>
#include <string>

#include "launcher/update/engine_update_strategy.h"

namespace quellix {

class EngineFullUpdateStrategy final : public EngineUpdateStrategy {
 public:
  EngineFullUpdateStrategy();
  explicit EngineFullUpdateStrategy(StagingSwapFunction swap);

 protected:
  std::string StagingCreateFailedText() const override;
  std::string UnpackFailedText(int32_t result) const override;
  std::string VerificationFailedText() const override;
  std::string SwapFailedText() const override;
};

}  // namespace quellix
