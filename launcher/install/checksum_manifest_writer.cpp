#include "launcher/install/checksum_manifest_writer.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest.h"

namespace quellix {
namespace {

constexpr char kPartialSuffix[] = ".writing";

// A relative path the manifest's reader gives back unchanged: valid UTF-8, one line, and not
// starting with a character the reader skips between digest and path.
bool IsListable(const std::string& relative) {
  return !relative.empty() && IsValidUtf8(relative) &&
         relative.find_first_of("\r\n") == std::string::npos && relative.find_first_of(" \t*") != 0;
}

// The relative path in the manifest's form: its elements joined by '/'. A backslash inside an
// element (a legal name character on some systems) would read back as a separator, so such a
// name comes back empty, which IsListable refuses.
std::string ManifestPathOf(const std::filesystem::path& relative) {
  std::string joined;
  for (const std::filesystem::path& element : relative) {
    const std::string text = PathToUtf8(element);
    if (text.find_first_of("/\\") != std::string::npos) return {};
    if (!joined.empty()) joined += '/';
    joined += text;
  }
  return joined;
}

// Every regular file below directory, as sorted '/'-separated relative paths.
Result<std::vector<std::string>> CollectFiles(const std::filesystem::path& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  auto it = std::filesystem::recursive_directory_iterator(directory, ec);
  for (; !ec && it != std::filesystem::end(it); it.increment(ec)) {
    const std::filesystem::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (!std::filesystem::is_regular_file(status)) continue;
    const std::string generic = ManifestPathOf(it->path().lexically_relative(directory));
    if (generic == kChecksumManifestName ||
        generic == std::string(kChecksumManifestName) + kPartialSuffix)
      continue;
    if (!IsListable(generic)) {
      return MakeError(ErrorCategory::kInvalidInput, "cannot list a file with this name in " +
                                                         std::string(kChecksumManifestName) + ": " +
                                                         PathToUtf8(it->path()));
    }
    files.push_back(generic);
  }
  if (ec) {
    return SystemError(ec.value(),
                       "cannot read folder " + PathToUtf8(directory) + ": " + ec.message());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

Status WriteChecksumManifest(const std::filesystem::path& directory) {
  std::error_code ec;
  if (!std::filesystem::is_directory(directory, ec))
    return MakeError(ErrorCategory::kInvalidInput, "not a folder: " + PathToUtf8(directory));
  const Result<std::vector<std::string>> files = CollectFiles(directory);
  if (!files.ok()) return files.status();

  std::string listing;
  for (const std::string& relative : *files) {
    const std::string digest = ComputeFileSha256(directory / PathFromUtf8(relative));
    if (digest.empty()) return MakeError(ErrorCategory::kSystem, "cannot read " + relative);
    listing += digest + "  " + relative + "\n";
  }

  // Written beside the old manifest and renamed over it, so a failure leaves the old one whole.
  const std::filesystem::path manifest = directory / kChecksumManifestName;
  std::filesystem::path partial = manifest;
  partial += kPartialSuffix;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(listing.data(), static_cast<std::streamsize>(listing.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(partial, ec);
      return MakeError(ErrorCategory::kSystem, "cannot write " + PathToUtf8(partial));
    }
  }
  std::filesystem::rename(partial, manifest, ec);
  if (ec) {
    Error failed =
        SystemError(ec.value(), "cannot write " + PathToUtf8(manifest) + ": " + ec.message());
    std::filesystem::remove(partial, ec);
    return failed;
  }
  return Status::Ok();
}

}  // namespace quellix
