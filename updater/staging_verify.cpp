#include "updater/staging_verify.h"

#include <string>
#include <system_error>

#include "common/checksums/checksum_lines.h"
#include "common/hash/sha256.h"
#include "updater/staging_manifest.h"

namespace quellix::updater {
namespace {

enum class EntryOutcome { kPassed, kFailed };

EntryOutcome VerifyEntry(const std::filesystem::path& staging_dir,
                         const checksums::ChecksumLine& entry, const UpdaterLog& log) {
  const std::optional<std::filesystem::path> full_path = ResolveListedPath(staging_dir, entry.path);
  if (!full_path) {
    // Nothing outside the staging folder counts as a staged file.
    log.Write("[Verify] Missing file: " + entry.path);
    return EntryOutcome::kFailed;
  }

  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(*full_path, ec);
  if (status.type() == std::filesystem::file_type::not_found ||
      ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
    log.Write("[Verify] Missing file: " + entry.path);
    return EntryOutcome::kFailed;
  }
  // Only regular files are hashed: a folder cannot be, and a pipe or device listed here would
  // block the read or never end. A status query that failed for another reason (permissions)
  // leaves the entry unverifiable.
  std::string actual;
  if (!ec && status.type() == std::filesystem::file_type::regular) {
    actual = ComputeFileSha256(*full_path);
  }
  if (actual.empty()) {
    log.Write("[Verify] Failed to compute hash for: " + entry.path);
    return EntryOutcome::kFailed;
  }
  if (!DigestsEqualIgnoringCase(entry.digest, actual)) {
    log.Write("[Verify] Hash mismatch for: " + entry.path +
              " (Expected: " + TextFromSystemBytes(entry.digest) + ", Actual: " + actual + ")");
    return EntryOutcome::kFailed;
  }
  return EntryOutcome::kPassed;
}

}  // namespace

bool VerifyStagingFiles(const std::filesystem::path& staging_dir, const UpdaterLog& log) {
  bool passed = true;
  const Status read = checksums::ReadChecksumFile(
      staging_dir / checksums::kChecksumsFileName, checksums::Dialect::kUpdaterVerify,
      [&](const checksums::ChecksumLine& entry) {
        if (entry.kind != checksums::LineKind::kEntry) return;
        if (VerifyEntry(staging_dir, entry, log) == EntryOutcome::kFailed) passed = false;
      });
  if (read.ok()) return passed;
  switch (static_cast<checksums::ReadFailure>(read.error().code)) {
    case checksums::ReadFailure::kMissing:
      log.Write("[Verify] No checksums.txt found. Failing verification.");
      break;
    case checksums::ReadFailure::kUnopenable:
      log.Write("[Verify] Failed to open checksums.txt");
      break;
    case checksums::ReadFailure::kInterrupted:
      // A manifest that could not be read to its end has not vouched for every file.
      log.Write("[Verify] Failed to read checksums.txt");
      break;
  }
  return false;
}

}  // namespace quellix::updater
