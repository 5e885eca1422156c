/*
 * Deletes from staging every file the old engine manifest lists and the new manifest lacks, then
 * removes the folders this left empty, stopping below staging. Both manifests are read into sets
 * ordered by UTF-16 code units, so removals and their log lines follow that order. Each path is
 * first resolved inside staging, and one that would lead outside is only logged.
 */
#include "launcher/install/orphaned_files.h"

#include <optional>
#include <system_error>

#include "common/checksums/checksum_lines.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/deletions_paths.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

bool IsStagingItself(const fs::path& dir, const fs::path& staging) {
  // Appending an empty element gives both paths a trailing separator, so "staging" and "staging/"
  // compare equal once normalised.
  return (dir / "").lexically_normal() == (staging / "").lexically_normal();
}

bool IsEmptyFolder(const fs::path& dir) {
  std::error_code error;
  // symlink_status makes a link to a folder count as not a folder, so pruning stops there.
  if (!fs::is_directory(fs::symlink_status(dir, error))) return false;
  const bool empty = fs::is_empty(dir, error);
  // An error from is_empty counts as not empty, which ends pruning.
  return !error && empty;
}

void RemoveEmptiedParents(fs::path dir, const fs::path& staging) {
  while (!IsStagingItself(dir, staging) && IsEmptyFolder(dir)) {
    std::error_code error;
    // A failed removal ends the climb; the parent still holds this folder, so it cannot be empty.
    if (!fs::remove(dir, error)) return;
    dir = dir.parent_path();
  }
}

}  // namespace

bool Utf16CodeUnitLess::operator()(const std::string& a, const std::string& b) const {
  // Both sides are converted on each comparison. For example, U+10000 sorts before U+FF21 here,
  // although its UTF-8 bytes sort after.
  return Utf8ToUtf16(a) < Utf8ToUtf16(b);
}

ManifestPathSet ReadManifestPaths(const fs::path& manifest) {
  ManifestPathSet paths;
  // A manifest that cannot be read (or read to its end) lists what was read of it.
  (void)checksums::ReadChecksumFile(manifest, checksums::Dialect::kOrphanList,
                                    [&](const checksums::ChecksumLine& line) {
                                      if (line.kind == checksums::LineKind::kEntry) {
                                        // Only entry lines are collected; other line kinds from
                                        // the reader are ignored.
                                        paths.insert(line.path);
                                      }
                                    });
  return paths;
}

void RemoveOrphanedFiles(const fs::path& engine_directory, const fs::path& staging_directory) {
  const fs::path old_manifest = engine_directory / kChecksumManifestName;
  const fs::path new_manifest = staging_directory / kChecksumManifestName;
  std::error_code error;
  // A status error counts as absent, so no files are removed.
  if (!fs::exists(fs::status(old_manifest, error)) ||
      !fs::exists(fs::status(new_manifest, error))) {
    return;
  }
  const ManifestPathSet old_paths = ReadManifestPaths(old_manifest);
  const ManifestPathSet new_paths = ReadManifestPaths(new_manifest);

  for (const std::string& path : old_paths) {
    if (new_paths.count(path) != 0) continue;
    // Resolved against staging, not the engine folder, because the orphan lives in the copy about
    // to replace the engine.
    const std::optional<fs::path> target = ResolveInsideDirectory(staging_directory, path);
    if (!target) {
      LogStrategy("Skipping orphaned manifest path outside " + PathToUtf8(staging_directory) +
                  ": " + path);
      continue;
    }
    // Files already gone are skipped without a log line. An error from remove is ignored, and
    // pruning then finds the folder not empty.
    if (!fs::exists(fs::status(*target, error))) continue;
    LogStrategy("Removing orphaned delta file: " + PathToUtf8(*target));
    fs::remove(*target, error);
    RemoveEmptiedParents(target->parent_path(), staging_directory);
  }
}

}  // namespace quellix
