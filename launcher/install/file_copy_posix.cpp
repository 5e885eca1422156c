/*
 * Copies one file with std::filesystem, replacing the target, and reports failure as a system
 * error holding the error code and both paths.
 */
#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/install/file_copy.h"

namespace quellix {

namespace fs = std::filesystem;

Status CopyFileReplacing(const fs::path& source, const fs::path& target) {
  std::error_code error;
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
  if (error) {
    return SystemError(error.value(), "copy " + PathToUtf8(source) + " to " + PathToUtf8(target) +
                                          ": " + error.message());
  }
  return Status::Ok();
}

}  // namespace quellix
