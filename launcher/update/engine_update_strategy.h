// The part the full and the delta engine update share. The package is unpacked into
// "engine_staging"; then the package's "deletions.txt" is applied, the tree is verified against
// its "checksums.txt", stamped with its version and variant, flushed to disk and swapped into
// place. The two kinds differ only in the hooks: what preparing the staging folder means, what to
// tidy after the deletions, and the texts the page is told.
//
// A failure before the tree is verified and stamped removes the staging folder (it holds nothing
// worth keeping, and can be many times the package's size). A failed swap keeps the stamped tree
// for the page's "applyEngineUpdate".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "common/result/result.h"
#include "launcher/install/extracted_digests.h"
#include "launcher/update/update_strategy.h"

namespace quellix {

inline constexpr char kEnginePackageFileName[] = "Quellix_Update.zip";

// The last step of an engine update; ApplyStagingUpdate in production. Tests and tools pass a
// swap with a shorter grace period.
using StagingSwapFunction = std::function<bool()>;

// tmp/Quellix_Update.zip, for both engine kinds.
std::filesystem::path EnginePackagePath();
// package + every regular file below the engine folder + (uncompressed, or package x 3.5 when
// uncompressed is 0), saturating instead of wrapping around.
uint64_t EngineRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size);
// Sum of the sizes of all regular files below the folder (links to files count with their
// target's size; links to folders are not entered). A subfolder that cannot be listed is skipped;
// a missing folder counts 0.
uint64_t TotalRegularFileSize(const std::filesystem::path& directory);
// Writes the verified staging folder's version and variant files; the update's error text when
// either cannot be written.
Status WriteStagingStateFiles(const std::filesystem::path& staging, const std::string& version,
                              const std::string& variant);

class EngineUpdateStrategy : public IUpdateStrategy {
 public:
  std::filesystem::path GetPackagePath() const final;
  uint64_t GetRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) const final;
  Status PrepareDestination() final;
  // Unpacks into staging (progress 90 "extracting"), removes the package whatever the result,
  // then PostExtract (progress 95).
  Status InstallPackage(const InstallContext& context) final;
  void OnSucceeded(const SuccessContext& /*context*/) final {}

  // Folder the package is unpacked into: "engine_staging".
  std::filesystem::path GetExtractDirectory() const;
  // Deletions, tidy hook, verification, stamping, flush and swap over the unpacked staging tree.
  Status PostExtract(const std::string& version, const std::string& variant);

 protected:
  explicit EngineUpdateStrategy(StagingSwapFunction swap);

  // Checked before anything is touched; an error leaves staging as it was.
  virtual Status CheckPreconditions() { return Status::Ok(); }
  // Called on the freshly emptied and created staging folder.
  virtual Status FillStaging(const std::filesystem::path& /*staging*/) { return Status::Ok(); }
  // Called after the package's deletions were applied, before verification.
  virtual void TidyStaging(const std::filesystem::path& /*staging*/) {}

  virtual std::string StagingCreateFailedText() const = 0;
  virtual std::string UnpackFailedText(int32_t result) const = 0;
  virtual std::string VerificationFailedText() const = 0;
  virtual std::string SwapFailedText() const = 0;

 private:
  void DiscardStaging() const;

  StagingSwapFunction swap_;
  // Digests the extraction took of the files it wrote, for the check that follows it.
  ExtractedDigests extracted_digests_;
};

}  // namespace quellix
