#include "launcher/install/checksum_manifest_parse.h"

#include "common/path/relative_path.h"

namespace quellix::manifest {

bool IsVersionFileEntry(std::string_view path) {
  // A trailing separator means the last component is empty, as a path library sees it.
  if (path.empty() || path::IsSeparator(path.back())) return false;
  const size_t last = path.find_last_of("/\\");
  const std::string_view name = last == std::string_view::npos ? path : path.substr(last + 1);
  return name == "version.txt";
}

bool IsContainedEntryPath(std::string_view path) {
  // An empty path names no file; the path module reads it as the folder itself.
  return !path.empty() && path::ContainedRelativePath(path, path::kHostNamePolicy).ok();
}

}  // namespace quellix::manifest
