/*
 * Resolves a listed relative path under a folder. It first accepts the text only as a contained,
 * non-empty relative path, then checks that no folder along the way is a symbolic link.
 */
#include "launcher/install/deletions_paths.h"

#include <system_error>

#include "common/path/relative_path.h"
#include "common/text/utf.h"

namespace quellix {

std::optional<std::filesystem::path> ResolveInsideDirectory(const std::filesystem::path& directory,
                                                            std::string_view relative) {
  const Result<std::string> contained =
      path::ContainedRelativePath(relative, path::kHostNamePolicy);
  // An empty contained path means the entry named the folder itself, as "." or "sub/.." do.
  if (!contained.ok() || contained->empty()) return std::nullopt;
  const std::filesystem::path base = directory.lexically_normal();
  const std::filesystem::path inside = PathFromUtf8(*contained);
  const std::filesystem::path full = base / inside;

  // Every folder between the directory and the target must be a real folder, not a link.
  std::filesystem::path walk = base;
  // The last element is left out of the walk, so the final name may itself be a link; inside is
  // never empty here because of the check above.
  auto last = std::prev(inside.end());
  for (auto it = inside.begin(); it != last; ++it) {
    walk /= *it;
    std::error_code error;
    // Any link on the way is refused, since joining through it could land outside the folder.
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(walk, error))) {
      return std::nullopt;
    }
  }
  return full;
}

}  // namespace quellix
