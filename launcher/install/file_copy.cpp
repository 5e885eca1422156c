/*
 * Copies a file or a whole folder tree by recursion, following links through fs::status, and turns
 * each filesystem failure into a system error naming the step and the path.
 */
#include "launcher/install/file_copy.h"

#include <string>
#include <system_error>

#include "common/text/utf.h"

namespace quellix {

namespace fs = std::filesystem;

namespace {

// The message reads as step, path and the system's text, for example "make folder <path>:
// <reason>".
Error Failed(const char* step, const fs::path& path, const std::error_code& error) {
  return SystemError(error.value(),
                     std::string(step) + " " + PathToUtf8(path) + ": " + error.message());
}

}  // namespace

Status CopyTreeReplacing(const fs::path& source, const fs::path& target) {
  std::error_code error;
  const fs::file_status status = fs::status(source, error);
  if (error) return Failed("read", source, error);
  if (fs::is_regular_file(status)) return CopyFileReplacing(source, target);
  if (!fs::is_directory(status)) {
    return MakeError(ErrorCategory::kSystem,
                     "copy " + PathToUtf8(source) + ": neither a file nor a folder");
  }
  fs::create_directory(target, error);
  // An existing folder at target is no error; anything else already there, such as a file, becomes
  // not_a_directory, so the copy stops before writing into it.
  if (!error && !fs::is_directory(fs::status(target, error))) {
    error = std::make_error_code(std::errc::not_a_directory);
  }
  if (error) return Failed("make folder", target, error);
  fs::directory_iterator it(source, error);
  if (error) return Failed("list", source, error);
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    Status copied = CopyTreeReplacing(it->path(), target / it->path().filename());
    if (!copied.ok()) return copied;
  }
  // A listing failure raised while advancing ends the loop, so it is reported here instead of as
  // success.
  if (error) return Failed("list", source, error);
  return Status::Ok();
}

}  // namespace quellix
