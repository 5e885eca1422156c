#include <windows.h>

#include <filesystem>
#include <system_error>

namespace quellix {

// MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED. For a folder the replace flag does not
// replace anything: a folder rename onto an existing name fails, which keeps an occupied backup
// name intact.
std::error_code RenameDirectoryNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    return {};
  }
  return {static_cast<int>(GetLastError()), std::system_category()};
}

}  // namespace quellix
