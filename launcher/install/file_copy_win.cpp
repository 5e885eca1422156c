/*
 * Copies one file with CopyFileW, replacing an existing target, and reports failure as a system
 * error with the Windows error code and its system text.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/install/file_copy.h"

namespace quellix {

namespace fs = std::filesystem;

Status CopyFileReplacing(const fs::path& source, const fs::path& target) {
  if (!CopyFileW(source.wstring().c_str(), target.wstring().c_str(), /*bFailIfExists=*/FALSE)) {
    const int code = static_cast<int>(GetLastError());
    return SystemError(code, "copy " + PathToUtf8(source) + " to " + PathToUtf8(target) + ": " +
                                 std::error_code(code, std::system_category()).message());
  }
  return Status::Ok();
}

}  // namespace quellix
