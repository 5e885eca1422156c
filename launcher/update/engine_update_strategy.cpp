#include "launcher/update/engine_update_strategy.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/background_removal.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/deletions.h"
#include "launcher/install/tree_flush.h"
#include "launcher/install/zip_extract.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/update/update_observers.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kMaxSize = std::numeric_limits<uint64_t>::max();

uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > kMaxSize - b ? kMaxSize : a + b; }

// Truncates toward zero; values beyond the 64-bit range saturate rather than being undefined.
uint64_t TruncateToSize(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551615.0) return kMaxSize;
  return static_cast<uint64_t>(value);
}

fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute;
}

// A file the flush may not open (on Windows a read-only one, since a flush there needs write
// access; elsewhere one its owner may not read) says nothing about the disk: such a file, say one
// the delta path copied from the installed engine, does not stop the update. Every other failure
// is the disk's.
bool FlushWasRefusedAccess(const Error& error) {
#ifdef _WIN32
  return error.code == ERROR_ACCESS_DENIED;
#else
  return error.code == EACCES || error.code == EPERM;
#endif
}

Error Failed(ErrorCategory category, std::string text) {
  return MakeError(category, std::move(text));
}

}  // namespace

fs::path EnginePackagePath() { return GetTempDirectory() / kEnginePackageFileName; }

uint64_t TotalRegularFileSize(const fs::path& directory) {
  uint64_t total = 0;
  std::vector<fs::path> pending{directory};
  while (!pending.empty()) {
    const fs::path folder = std::move(pending.back());
    pending.pop_back();
    std::error_code error;
    fs::directory_iterator it(folder, error);
    const fs::directory_iterator end;
    // A folder that cannot be listed, or stops listing part way, keeps what was counted so far.
    while (!error && it != end) {
      std::error_code entry_error;
      const fs::file_status status = it->status(entry_error);
      if (fs::is_regular_file(status)) {
        const uint64_t size = fs::file_size(it->path(), entry_error);
        if (!entry_error) total = SaturatingAdd(total, size);
      } else if (fs::is_directory(status) && !it->is_symlink(entry_error)) {
        pending.push_back(it->path());
      }
      it.increment(error);
    }
  }
  return total;
}

uint64_t EngineRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) {
  const double estimate = uncompressed_size != 0 ? static_cast<double>(uncompressed_size)
                                                 : static_cast<double>(package_size) * 3.5;
  const uint64_t engine_size = TotalRegularFileSize(GetEngineDirectory());
  return SaturatingAdd(SaturatingAdd(package_size, engine_size), TruncateToSize(estimate));
}

Status WriteStagingStateFiles(const fs::path& staging, const std::string& version,
                              const std::string& variant) {
  if (!WriteVersionFile(staging, version)) {
    return Failed(ErrorCategory::kSystem, "Failed to write engine version file.");
  }
  if (!WriteVariantFile(staging, variant)) {
    return Failed(ErrorCategory::kSystem, "Failed to write engine variant file.");
  }
  return Status::Ok();
}

EngineUpdateStrategy::EngineUpdateStrategy(StagingSwapFunction swap) : swap_(std::move(swap)) {}

fs::path EngineUpdateStrategy::GetPackagePath() const { return EnginePackagePath(); }

fs::path EngineUpdateStrategy::GetExtractDirectory() const { return GetStagingDirectory(); }

uint64_t EngineUpdateStrategy::GetRequiredDiskSpace(uint64_t package_size,
                                                    uint64_t uncompressed_size) const {
  return EngineRequiredDiskSpace(package_size, uncompressed_size);
}

Status EngineUpdateStrategy::PrepareDestination() {
  if (Status ready = CheckPreconditions(); !ready.ok()) return ready;

  const fs::path staging = GetExtractDirectory();
  extracted_digests_.Clear();
  std::error_code ec;
  // Whatever an earlier attempt left goes; a part that cannot be removed is reused.
  if (fs::exists(fs::status(staging, ec))) fs::remove_all(staging, ec);
  ec.clear();
  fs::create_directories(staging, ec);
  if (ec) return Failed(ErrorCategory::kSystem, StagingCreateFailedText());
  Status filled = FillStaging(staging);
  // A tree filled part way is no staged engine.
  if (!filled.ok()) DiscardStaging();
  return filled;
}

Status EngineUpdateStrategy::InstallPackage(const InstallContext& context) {
  if (context.report_progress) context.report_progress(90, kStateExtracting);
  const fs::path package = Absolute(GetPackagePath());
  const fs::path target = Absolute(GetExtractDirectory());
  LogUpdateManager("Extracting from: " + PathToUtf8(package) + " to: " + PathToUtf8(target));
  // The package is deleted below whatever the outcome, so its space goes back as it is unpacked.
  const Status extraction = ExtractZipToDirectory(package, target, &extracted_digests_,
                                                  ArchiveSpace::kReleasedAsUnpacked);
  const int32_t result = ExtractionHresult(extraction);
  LogUpdateManager("Extraction HRESULT: " + std::to_string(result));
  // Whatever the result: a package that failed to unpack is fetched anew next time. Freeing a
  // large package's blocks takes a while, so it runs beside the checks and the swap; the package
  // is gone by the time this returns.
  BackgroundFileRemoval package_removal(GetPackagePath());
  if (!extraction.ok()) {
    DiscardStaging();
    return Failed(ErrorCategory::kArchive, UnpackFailedText(result));
  }
  if (context.report_progress) context.report_progress(95, kStateExtracting);
  Status finished = PostExtract(context.version, context.variant);
  if (!finished.ok()) LogUpdateManager("PostExtract failed: " + finished.message());
  return finished;
}

Status EngineUpdateStrategy::PostExtract(const std::string& version, const std::string& variant) {
  const fs::path staging = GetExtractDirectory();
  ApplyDeletions(staging);
  TidyStaging(staging);
  // Files untouched since the extraction wrote them were hashed then; the rest (copies of the old
  // engine, files the tidying replaced) are read now.
  const bool verified = VerifyExtractedChecksums(staging, extracted_digests_);
  extracted_digests_.Clear();
  if (!verified) {
    DiscardStaging();
    return Failed(ErrorCategory::kVerification, VerificationFailedText());
  }
  if (Status stamped = WriteStagingStateFiles(staging, version, variant); !stamped.ok()) {
    DiscardStaging();
    return stamped;
  }
  // The swap makes the tree the engine by renames alone; what the renames point at must already
  // be on the disk, or a power loss right after could leave an engine of empty files. A failed
  // flush is also how a disk that took the writes but refused them on write-back says so: such a
  // tree is not swapped in.
  if (Status flushed = FlushTree(staging); !flushed.ok()) {
    LogUpdateManager("Flushing the staging folder failed: " + flushed.message());
    if (!FlushWasRefusedAccess(flushed.error())) {
      DiscardStaging();
      return flushed;
    }
  }
  if (!swap_()) return Failed(ErrorCategory::kBusy, SwapFailedText());
  return Status::Ok();
}

void EngineUpdateStrategy::DiscardStaging() const {
  std::error_code ec;
  fs::remove_all(GetExtractDirectory(), ec);
}

}  // namespace quellix
