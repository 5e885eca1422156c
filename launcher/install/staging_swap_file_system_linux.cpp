#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/text/utf.h"

namespace quellix {

std::error_code RenameDirectoryNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
  const std::string source = PathToUtf8(from);
  const std::string target = PathToUtf8(to);
  if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return {};
  }
  const int error = errno;
  if (error != EINVAL && error != ENOSYS) return {error, std::system_category()};

  // File systems without RENAME_NOREPLACE: check the target first. rename(2) would replace an
  // empty directory silently, which the swap must treat as an occupied name.
  std::error_code query_error;
  if (std::filesystem::exists(std::filesystem::symlink_status(to, query_error))) {
    return {EEXIST, std::system_category()};
  }
  if (rename(source.c_str(), target.c_str()) == 0) return {};
  return {errno, std::system_category()};
}

}  // namespace quellix
