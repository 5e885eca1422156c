// The update strategy for a delta engine package: only the files that changed, plus the full
// "checksums.txt" of the new version and an optional "deletions.txt". The installed engine is
// copied into "engine_staging", the package is unpacked over the copy, deletions and orphans are
// removed, and the result must match the new manifest exactly before it is swapped in. A result
// that does not match is thrown away with "delta_validation_failed", which makes the page fall
// back to the full package.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "launcher/install/engine_full_strategy.h"
#include "launcher/update/update_strategy.h"

namespace quellix {

inline constexpr char kDeltaValidationFailed[] = "delta_validation_failed";

class EngineDeltaUpdateStrategy final : public IUpdateStrategy {
 public:
  EngineDeltaUpdateStrategy();
  explicit EngineDeltaUpdateStrategy(StagingSwapFunction swap);

  std::filesystem::path GetPackagePath() const override;
  std::filesystem::path GetExtractDirectory() const override;
  bool IsDeltaUpdate() const override { return true; }
  bool IsLauncherUpdate() const override { return false; }
  uint64_t GetRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) const override;
  bool PrepareDestination(std::string& error) override;
  bool PostExtract(const std::string& version, const std::string& variant,
                   std::string& error) override;

 private:
  StagingSwapFunction swap_;
};

}  // namespace quellix
