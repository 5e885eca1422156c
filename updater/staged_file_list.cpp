/*
 * Reads the staging folder's checksums.txt whole into manifest_bytes, then parses those same bytes
 * line by line with the updater dialect, keeping each entry's listed path, normalised relative
 * path and digest. Any listed path that leaves the folder fails the whole read. A manifest with no
 * entries also fails here, though verification alone would pass it.
 */
#include "updater/staged_file_list.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/checksums/checksum_lines.h"
#include "updater/staging_manifest.h"

namespace quellix::updater {

Result<StagedFileList> ReadStagedFileList(const std::filesystem::path& staging_dir) {
  std::ifstream manifest(staging_dir / checksums::kChecksumsFileName, std::ios::binary);
  if (!manifest.is_open()) return SystemError(ENOENT, "Failed to open checksums.txt");
  StagedFileList list;
  list.manifest_bytes.assign(std::istreambuf_iterator<char>(manifest),
                             std::istreambuf_iterator<char>());
  if (manifest.bad()) return SystemError(EIO, "Failed to read checksums.txt");

  std::istringstream lines(list.manifest_bytes);
  std::string line;
  while (std::getline(lines, line)) {
    checksums::ChecksumLine entry =
        checksums::ParseChecksumLine(line, checksums::Dialect::kUpdaterVerify);
    if (entry.kind != checksums::LineKind::kEntry) continue;
    // Resolved against an empty base, the listed path comes back normalised and relative.
    std::optional<std::filesystem::path> relative = ResolveListedPath({}, entry.path);
    // An entry that resolves to the folder itself, such as "lib/..", is accepted here with an
    // empty relative path.
    if (!relative) {
      return MakeError(ErrorCategory::kVerification, "Path outside staging: " + entry.path);
    }
    list.files.push_back({entry.path, std::move(*relative), std::move(entry.digest)});
  }
  if (list.files.empty()) {
    return MakeError(ErrorCategory::kVerification,
                     "No files listed in checksums.txt. Failing verification.");
  }
  return list;
}

}  // namespace quellix::updater
