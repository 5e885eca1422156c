// The update strategy for a complete engine package: a zip holding the whole engine tree and its
// "checksums.txt". The package is unpacked into an emptied "engine_staging"; PostExtract applies
// the package's "deletions.txt", verifies every file against the manifest, stamps the tree with
// its version and variant and swaps it into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/update/update_strategy.h"

namespace quellix {

inline constexpr char kEnginePackageFileName[] = "Quellix_Update.zip";

// The last step of an engine update; ApplyStagingUpdate in production. Tests and tools pass a
// swap with a shorter grace period.
using StagingSwapFunction = std::function<bool()>;

// Shared by the full and the delta strategy.
std::filesystem::path EnginePackagePath();  // tmp/Quellix_Update.zip
// package + every regular file below the engine folder + (uncompressed, or package x 3.5 when
// uncompressed is 0), saturating instead of wrapping around.
uint64_t EngineRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size);
// Sum of the sizes of all regular files below the folder (links to files count with their
// target's size; links to folders are not entered). A subfolder that cannot be listed is skipped;
// a missing folder counts 0.
uint64_t TotalRegularFileSize(const std::filesystem::path& directory);
// Writes the verified staging folder's version and variant files; false with the update's error
// text when either cannot be written.
bool WriteStagingStateFiles(const std::filesystem::path& staging, const std::string& version,
                            const std::string& variant, std::string& error);

class EngineFullUpdateStrategy final : public IUpdateStrategy {
 public:
  EngineFullUpdateStrategy();
  explicit EngineFullUpdateStrategy(StagingSwapFunction swap);

  std::filesystem::path GetPackagePath() const override;
  std::filesystem::path GetExtractDirectory() const override;
  bool IsDeltaUpdate() const override { return false; }
  bool IsLauncherUpdate() const override { return false; }
  uint64_t GetRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) const override;
  bool PrepareDestination(std::string& error) override;
  bool PostExtract(const std::string& version, const std::string& variant,
                   std::string& error) override;

 private:
  StagingSwapFunction swap_;
};

}  // namespace quellix
