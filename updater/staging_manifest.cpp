#include "updater/staging_manifest.h"

#include <algorithm>

#include "common/text/utf.h"
#include "updater/updater_log.h"

namespace quellix::updater {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t'; }
bool IsSeparatorOrBinaryMark(char c) { return c == ' ' || c == '\t' || c == '*'; }

}  // namespace

std::optional<StagingManifestEntry> ParseStagingManifestLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty()) return std::nullopt;

  const auto separator = std::find_if(line.begin(), line.end(), IsSeparator);
  if (separator == line.end()) return std::nullopt;
  // Accepts "digest  path", "digest *path" and "digest<TAB>path".
  const auto path_start = std::find_if_not(separator, line.end(), IsSeparatorOrBinaryMark);
  if (path_start == line.end()) return std::nullopt;

  std::string_view path(path_start, line.end());
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);

  StagingManifestEntry entry;
  entry.digest.assign(line.begin(), separator);
  // Paths are UTF-8; bytes that are not are read one character per byte.
  entry.path = TextFromSystemBytes(path);
  return entry;
}

std::optional<std::filesystem::path> ResolveListedPath(const std::filesystem::path& staging_dir,
                                                       std::string_view listed_path) {
  std::string portable(listed_path);
  std::replace(portable.begin(), portable.end(), '\\', '/');
  const std::filesystem::path relative = PathFromUtf8(portable);
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) {
    return std::nullopt;
  }
  const std::filesystem::path normal = relative.lexically_normal();
  if (!normal.empty() && *normal.begin() == "..") return std::nullopt;
  // The normalised form: "lib/.." through a symbolic link named lib would otherwise leave the
  // folder the check above looked at.
  return staging_dir / normal;
}

}  // namespace quellix::updater
