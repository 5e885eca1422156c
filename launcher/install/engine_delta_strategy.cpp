/*
 * Carries out a delta engine update in the staging folder. PrepareDestination must run first: it
 * fills staging with a copy of the installed engine. PostExtract then runs after the package is
 * unpacked over that copy, applies deletions and orphan removal, verifies the result, writes the
 * version and variant files, and calls the swap function. The swap is injected so tests can
 * replace ApplyStagingUpdate.
 */
#include "launcher/install/engine_delta_strategy.h"

#include <system_error>
#include <utility>

#include "launcher/install/checksum_manifest.h"
#include "launcher/install/deletions.h"
#include "launcher/install/engine_delta_strategy_orphans.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"

namespace quellix {

namespace fs = std::filesystem;

// The default swap is the real directory swap; the other constructor lets a caller supply its own.
EngineDeltaUpdateStrategy::EngineDeltaUpdateStrategy()
    : EngineDeltaUpdateStrategy([] { return ApplyStagingUpdate(); }) {}

EngineDeltaUpdateStrategy::EngineDeltaUpdateStrategy(StagingSwapFunction swap)
    : swap_(std::move(swap)) {}

fs::path EngineDeltaUpdateStrategy::GetPackagePath() const { return EnginePackagePath(); }

fs::path EngineDeltaUpdateStrategy::GetExtractDirectory() const { return GetStagingDirectory(); }

uint64_t EngineDeltaUpdateStrategy::GetRequiredDiskSpace(uint64_t package_size,
                                                         uint64_t uncompressed_size) const {
  return EngineRequiredDiskSpace(package_size, uncompressed_size);
}

bool EngineDeltaUpdateStrategy::PrepareDestination(std::string& error) {
  std::error_code ec;
  // A delta only holds changed files, so without an installed engine executable there is nothing
  // to build on.
  if (!fs::exists(fs::status(GetEngineExecutablePath(), ec))) {
    error = "Delta package requires an existing engine installation.";
    return false;
  }

  const fs::path staging = GetExtractDirectory();
  // Clears what an earlier attempt left behind; a failed removal is not an error here, only a
  // failed creation is.
  if (fs::exists(fs::status(staging, ec))) fs::remove_all(staging, ec);
  ec.clear();
  fs::create_directories(staging, ec);
  if (ec) {
    error = "Failed to create staging directory for delta update.";
    return false;
  }

  // The package is unpacked over a copy of the installed engine.
  const fs::path engine = GetEngineDirectory();
  const fs::file_status engine_status = fs::status(engine, ec);
  // Fails below when the engine folder is missing or cannot be read, even though the executable
  // check passed.
  if (!ec && fs::exists(engine_status)) {
    fs::create_directories(staging, ec);
    if (!ec) {
      // overwrite_existing lets the copy go ahead over anything that could not be removed from
      // staging before.
      fs::copy(engine, staging, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
               ec);
    }
  }
  if (ec || !fs::exists(engine_status)) {
    error = "Failed to prepare staging directory for delta update.";
    return false;
  }
  return true;
}

bool EngineDeltaUpdateStrategy::PostExtract(const std::string& version, const std::string& variant,
                                            std::string& error) {
  const fs::path staging = GetExtractDirectory();
  // Deletions and orphan removal both have to happen before verification, because the manifest
  // describes the new version exactly.
  ApplyDeletions(staging);
  RemoveOrphanedFiles(GetEngineDirectory(), staging);
  if (!VerifyChecksums(staging, true)) {
    std::error_code ec;
    // Staging is discarded, and kDeltaValidationFailed is the error text callers look for in order
    // to fall back to the full package.
    fs::remove_all(staging, ec);
    error = kDeltaValidationFailed;
    return false;
  }
  // The state files are written only after verification has passed.
  if (!WriteStagingStateFiles(staging, version, variant, error)) return false;
  if (!swap_()) {
    error = "Failed to apply engine delta staging update: directory swap failed.";
    return false;
  }
  return true;
}

}  // namespace quellix
