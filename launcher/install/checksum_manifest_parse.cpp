#include "launcher/install/checksum_manifest_parse.h"

namespace quellix::manifest {
namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

ManifestLine ParseManifestLine(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  ManifestLine result;
  if (line.empty()) return result;

  result.kind = LineKind::kMalformed;
  const size_t separator = line.find_first_of(" \t");
  if (separator == std::string_view::npos) return result;
  const size_t path_start = line.find_first_not_of(" \t*", separator);
  if (path_start == std::string_view::npos) return result;

  result.kind = LineKind::kEntry;
  result.digest.assign(line.substr(0, separator));
  result.path.assign(line.substr(path_start));
  return result;
}

bool IsVersionFileEntry(std::string_view path) {
  // A trailing separator means the last component is empty, as a path library sees it.
  if (path.empty() || IsSeparator(path.back())) return false;
  const size_t last = path.find_last_of("/\\");
  const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return name == "version.txt";
}

bool IsContainedEntryPath(std::string_view path) {
  if (path.empty() || IsSeparator(path.front())) return false;
  // "C:x" and "C:\x" both name another drive's files on Windows.
  if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') return false;
  // Walk the components (split at either separator, empty ones dropped), counting how deep
  // below the folder each one leads.
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !IsSeparator(path[i])) continue;
    const std::string_view part = path.substr(start, i - start);
    start = i + 1;
    if (part.empty() || part == ".") continue;
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

}  // namespace quellix::manifest
