#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/install/lock_diagnosis_query_linux.h"

namespace quellix {

std::error_code RenameDirectoryNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
  // Linux renames a folder that a running program works in, has open or runs from; the program
  // then goes on inside the renamed (and soon deleted) tree. The swap's retries, lock diagnosis
  // and rollback exist for exactly that case, so a folder in use is refused as busy.
  if (!ProcessesUsingTree(from).empty()) return {EBUSY, std::system_category()};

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
