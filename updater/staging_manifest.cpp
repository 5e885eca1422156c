#include "updater/staging_manifest.h"

#include <string>

#include "common/path/relative_path.h"
#include "common/text/utf.h"

namespace quellix::updater {

std::optional<std::filesystem::path> ResolveListedPath(const std::filesystem::path& staging_dir,
                                                       std::string_view listed_path) {
  const Result<std::string> relative =
      path::ContainedRelativePath(listed_path, path::kHostNamePolicy);
  if (!relative.ok()) return std::nullopt;
  // The normalised form: "lib/.." through a symbolic link named lib would otherwise leave the
  // folder the check above looked at.
  if (relative->empty()) return staging_dir;
  return staging_dir / PathFromUtf8(*relative);
}

}  // namespace quellix::updater
