/*
 * Walks a folder recursively and records every regular file with its size and every subfolder,
 * both keyed by the path relative to the root in '/' form. It stops at the first entry a package
 * cannot carry. Every read error from the iterator, status or size calls leaves the loop and is
 * reported once at the end.
 */
#include "tools/pack/tree_listing.h"

#include <system_error>
#include <utility>

#include "common/text/utf.h"

namespace quellix::pack {
namespace {

bool IsPackableName(const std::string& relative) {
  if (!IsValidUtf8(relative)) return false;
  for (char c : relative) {
    if (c == '\\' || c == '\n' || c == '\r') return false;
  }
  return true;
}

}  // namespace

Result<TreeListing> ListTree(const std::filesystem::path& directory) {
  namespace fs = std::filesystem;
  const auto unreadable = [&](const std::error_code& ec) {
    return SystemError(ec.value(), "cannot read " + PathToUtf8(directory) + ": " + ec.message());
  };
  const auto unpackable = [](std::string why) {
    return MakeError(ErrorCategory::kInvalidInput, std::move(why));
  };
  TreeListing listing;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) return unpackable("not a folder: " + PathToUtf8(directory));
  fs::recursive_directory_iterator it(directory, ec);
  if (ec) return unreadable(ec);
  // An error from increment either trips the check at the top of the body or ends the loop; both
  // paths reach the report after the loop.
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path relative_path = it->path().lexically_relative(directory);
    const std::string relative = PathToUtf8(relative_path.generic_string());
    if (!IsPackableName(relative)) {
      return unpackable(
          "cannot pack a name that is not UTF-8 or holds a backslash or line break: " +
          PathToUtf8(it->path()));
    }
    // The entry's own status is taken, so a symbolic link is refused instead of followed.
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) return unpackable("cannot pack a symbolic link: " + relative);
    if (fs::is_directory(status)) {
      listing.folders.insert(relative);
    } else if (fs::is_regular_file(status)) {
      const std::uintmax_t size = it->file_size(ec);
      if (ec) break;
      listing.files[relative] = size;
    } else {
      return unpackable("cannot pack a special file: " + relative);
    }
  }
  if (ec) return unreadable(ec);
  return listing;
}

}  // namespace quellix::pack
