#include "launcher/install/checksum_manifest.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_parse.h"

namespace quellix {
namespace {

// The listed path as this platform's path: either separator works in the manifest.
std::filesystem::path EntryPath(std::string path_text) {
#ifndef _WIN32
  std::replace(path_text.begin(), path_text.end(), '\\', '/');
#endif
  return PathFromUtf8(path_text);
}

bool EntryPasses(const std::filesystem::path& file, const manifest::ManifestLine& line,
                 bool full_hash) {
  if (full_hash) {
    const std::string actual = ComputeFileSha256(file);
    return !actual.empty() && DigestsEqualIgnoringCase(line.digest, actual);
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec) || ec) return false;
  const uintmax_t size = std::filesystem::file_size(file, ec);
  return !ec && size > 0;
}

}  // namespace

bool VerifyChecksums(const std::filesystem::path& directory, bool full_hash) {
  const std::filesystem::path manifest_path = directory / kChecksumManifestName;
  // A folder of that name opens as a stream here and would read as an empty manifest.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(manifest_path, ec)) return false;
  std::ifstream in(manifest_path, std::ios::binary);
  if (!in.is_open()) return false;

  bool result = true;
  std::string text;
  while (std::getline(in, text)) {
    const manifest::ManifestLine line = manifest::ParseManifestLine(text);
    if (line.kind == manifest::LineKind::kBlank) continue;
    if (line.kind == manifest::LineKind::kMalformed) {
      result = false;
      continue;
    }
    if (manifest::IsVersionFileEntry(line.path)) continue;
    // A listed path outside the folder is a broken or hostile manifest: fail, never open it.
    if (!manifest::IsContainedEntryPath(line.path)) {
      result = false;
      continue;
    }
    if (!EntryPasses(directory / EntryPath(line.path), line, full_hash)) result = false;
  }
  // Stopped by a read error rather than the end: entries past it went unchecked.
  if (in.bad()) return false;
  return result;
}

}  // namespace quellix
