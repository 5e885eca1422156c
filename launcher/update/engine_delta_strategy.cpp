/*
 * Specialises the shared engine update flow for delta packages, which carry only changed files.
 * CheckPreconditions refuses to start unless the engine program exists. FillStaging then seeds
 * staging with a copy of the installed engine minus its checksum manifest, so the package unpacked
 * over it has to supply the new manifest. TidyStaging removes files that the old manifest lists
 * but the new one does not, and the text overrides give the message each base-class step reports.
 */
#include "launcher/update/engine_delta_strategy.h"

#include <system_error>
#include <utility>

#include "launcher/install/checksum_manifest.h"
#include "launcher/install/file_copy.h"
#include "launcher/install/orphaned_files.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"

namespace quellix {

namespace fs = std::filesystem;

EngineDeltaUpdateStrategy::EngineDeltaUpdateStrategy()
    : EngineDeltaUpdateStrategy([] { return ApplyStagingUpdate(); }) {}

EngineDeltaUpdateStrategy::EngineDeltaUpdateStrategy(StagingSwapFunction swap)
    : EngineUpdateStrategy(std::move(swap)) {}

Status EngineDeltaUpdateStrategy::CheckPreconditions() {
  std::error_code ec;
  // A status that cannot be read counts as absent, so an unreadable program path also refuses the
  // delta.
  if (!fs::exists(fs::status(GetEngineExecutablePath(), ec))) {
    return MakeError(ErrorCategory::kInvalidInput,
                     "Delta package requires an existing engine installation.");
  }
  return Status::Ok();
}

Status EngineDeltaUpdateStrategy::FillStaging(const fs::path& staging) {
  // The package is unpacked over a copy of the installed engine.
  const fs::path engine = GetEngineDirectory();
  std::error_code ec;
  const fs::file_status engine_status = fs::status(engine, ec);
  bool copied = false;
  if (!ec && fs::exists(engine_status)) copied = CopyTreeReplacing(engine, staging).ok();
  // The old manifest must not stand in for the new one: a package that brings none would
  // otherwise be checked against the old version's list and pass.
  if (copied) fs::remove(staging / kChecksumManifestName, ec);
  // This covers a missing or unreadable engine folder, a failed copy and a failed manifest
  // removal. A manifest that is already absent is no error, because remove then returns false
  // without setting ec.
  if (!copied || ec) {
    return MakeError(ErrorCategory::kSystem,
                     "Failed to prepare staging directory for delta update.");
  }
  return Status::Ok();
}

void EngineDeltaUpdateStrategy::TidyStaging(const fs::path& staging) {
  RemoveOrphanedFiles(GetEngineDirectory(), staging);
}

std::string EngineDeltaUpdateStrategy::StagingCreateFailedText() const {
  return "Failed to create staging directory for delta update.";
}

std::string EngineDeltaUpdateStrategy::UnpackFailedText(int32_t /*result*/) const {
  return kDeltaValidationFailed;
}

std::string EngineDeltaUpdateStrategy::VerificationFailedText() const {
  return kDeltaValidationFailed;
}

std::string EngineDeltaUpdateStrategy::SwapFailedText() const {
  return "Failed to apply engine delta staging update: directory swap failed.";
}

}  // namespace quellix
