#include "tools/pack/tree_listing.h"

#include <system_error>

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

bool ListTree(const std::filesystem::path& directory, TreeListing& listing, std::string& error) {
  namespace fs = std::filesystem;
  listing = {};
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    error = "not a folder: " + PathToUtf8(directory);
    return false;
  }
  fs::recursive_directory_iterator it(directory, ec);
  if (ec) {
    error = "cannot read " + PathToUtf8(directory) + ": " + ec.message();
    return false;
  }
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path relative_path = it->path().lexically_relative(directory);
    const std::string relative = PathToUtf8(relative_path.generic_string());
    if (!IsPackableName(relative)) {
      error = "cannot pack a name that is not UTF-8 or holds a backslash or line break: " +
              PathToUtf8(it->path());
      return false;
    }
    const fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    if (fs::is_symlink(status)) {
      error = "cannot pack a symbolic link: " + relative;
      return false;
    }
    if (fs::is_directory(status)) {
      listing.folders.insert(relative);
    } else if (fs::is_regular_file(status)) {
      const std::uintmax_t size = it->file_size(ec);
      if (ec) break;
      listing.files[relative] = size;
    } else {
      error = "cannot pack a special file: " + relative;
      return false;
    }
  }
  if (ec) {
    error = "cannot read " + PathToUtf8(directory) + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace quellix::pack
