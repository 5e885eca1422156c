/*
 * Specialises the shared engine update flow for complete packages. It keeps the base class's
 * preconditions and staging preparation and only supplies the message for each failing step; the
 * unpack message carries the unzip result code.
 */
#include "launcher/update/engine_full_strategy.h"

#include <utility>

#include "launcher/install/staging_swap.h"

namespace quellix {

EngineFullUpdateStrategy::EngineFullUpdateStrategy()
    : EngineFullUpdateStrategy([] { return ApplyStagingUpdate(); }) {}

EngineFullUpdateStrategy::EngineFullUpdateStrategy(StagingSwapFunction swap)
    : EngineUpdateStrategy(std::move(swap)) {}

std::string EngineFullUpdateStrategy::StagingCreateFailedText() const {
  return "Failed to create staging directory for engine update.";
}

std::string EngineFullUpdateStrategy::UnpackFailedText(int32_t result) const {
  return "Unzip failed with hr=" + std::to_string(result);
}

std::string EngineFullUpdateStrategy::VerificationFailedText() const {
  return "Extracted files failed checksum verification.";
}

std::string EngineFullUpdateStrategy::SwapFailedText() const {
  return "Failed to apply engine staging update: directory swap failed.";
}

}  // namespace quellix
