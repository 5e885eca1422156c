// The update strategy for a delta engine package: only the files that changed, plus the full
// "checksums.txt" of the new version and an optional "deletions.txt". The installed engine is
// copied into "engine_staging" (without its manifest: the package must bring the new one), the
// package is unpacked over the copy, deletions and orphans are removed, and the result must match
// the new manifest exactly before it is swapped in. A result that does not match is thrown away
// with "delta_validation_failed", which makes the page fall back to the full package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "launcher/update/engine_update_strategy.h"

namespace quellix {

inline constexpr char kDeltaValidationFailed[] = "delta_validation_failed";

class EngineDeltaUpdateStrategy final : public EngineUpdateStrategy {
 public:
  EngineDeltaUpdateStrategy();
  explicit EngineDeltaUpdateStrategy(StagingSwapFunction swap);

 protected:
  Status CheckPreconditions() override;
  Status FillStaging(const std::filesystem::path& staging) override;
  void TidyStaging(const std::filesystem::path& staging) override;
  std::string StagingCreateFailedText() const override;
  std::string UnpackFailedText(int32_t result) const override;
  std::string VerificationFailedText() const override;
  std::string SwapFailedText() const override;
};

}  // namespace quellix
