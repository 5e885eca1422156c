#include "launcher/install/checksum_manifest.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_parse.h"
#include "launcher/install/checksum_manifest_stat.h"

namespace quellix {
namespace {

// The listed path with '/' as its only separator: either works in the manifest, and '/'
// works everywhere.
std::string GenericPath(std::string path_text) {
  std::replace(path_text.begin(), path_text.end(), '\\', '/');
  return path_text;
}

}  // namespace

bool VerifyChecksums(const std::filesystem::path& directory, bool full_hash) {
  const std::filesystem::path manifest_path = directory / kChecksumManifestName;
  // A folder of that name opens as a stream here and would read as an empty manifest.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(manifest_path, ec)) return false;
  // Read whole, then split: one read call instead of a stream operation per line.
  std::string text;
  {
    std::ifstream in(manifest_path, std::ios::binary);
    if (!in.is_open()) return false;
    char chunk[65536];
    do {
      in.read(chunk, sizeof chunk);
      text.append(chunk, static_cast<size_t>(in.gcount()));
    } while (in);
    // Stopped by a read error rather than the end: entries past it would go unchecked.
    if (in.bad()) return false;
  }

  const manifest::FolderFiles files(directory);
  bool result = true;
  const std::string_view all(text);
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\n', start);
    if (end == std::string_view::npos) end = all.size();
    const manifest::ManifestLine line = manifest::ParseManifestLine(all.substr(start, end - start));
    start = end + 1;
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
    const std::string relative = GenericPath(line.path);
    const bool passed =
        full_hash ? DigestsEqualIgnoringCase(line.digest,
                                             ComputeFileSha256(directory / PathFromUtf8(relative)))
                  : files.IsNonEmptyRegularFile(relative);
    if (!passed) result = false;
  }
  return result;
}

}  // namespace quellix
