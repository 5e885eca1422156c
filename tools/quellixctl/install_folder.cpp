/*
 * Enter resolves DIR to an absolute path and can first create it with its tmp and engine folders.
 * It then makes DIR the current directory and sets the layout's base override. The returned
 * object's destructor clears the override and goes back to the directory it started in. The move
 * constructor hands over that duty, so only one object undoes the change.
 */
#include "tools/quellixctl/install_folder.h"

#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"

namespace quellix::ctl {

Result<ScopedInstallFolder> ScopedInstallFolder::Enter(const std::string& folder_text,
                                                       bool create) {
  std::error_code ec;
  // An error here is overwritten by the next call. previous then stays empty, and the destructor
  // leaves the current directory alone.
  const std::filesystem::path previous = std::filesystem::current_path(ec);
  const std::filesystem::path base = std::filesystem::absolute(PathFromUtf8(folder_text), ec);
  if (ec) return SystemError(ec.value(), "cannot use " + folder_text + ": " + ec.message());
  if (create) {
    std::filesystem::create_directories(base / "tmp", ec);
    // engine is made only if tmp succeeded, so one check reports either failure.
    if (!ec) std::filesystem::create_directories(base / "engine", ec);
    if (ec) {
      return SystemError(ec.value(),
                         "cannot create the install folder " + folder_text + ": " + ec.message());
    }
  }
  if (!std::filesystem::is_directory(base, ec)) {
    return MakeError(ErrorCategory::kInvalidInput,
                     folder_text + " is not a folder" + (ec ? ": " + ec.message() : ""),
                     ec ? ec.value() : 0);
  }
  std::filesystem::current_path(base, ec);
  if (ec) return SystemError(ec.value(), "cannot enter " + folder_text + ": " + ec.message());
  // Set only once nothing can fail any more, so a failure leaves the process as it was.
  SetBaseDirectoryOverride(base);
  return ScopedInstallFolder(base, previous);
}

ScopedInstallFolder::ScopedInstallFolder(std::filesystem::path path,
                                         std::filesystem::path previous_directory)
    : path_(std::move(path)), previous_directory_(std::move(previous_directory)) {}

ScopedInstallFolder::ScopedInstallFolder(ScopedInstallFolder&& other) noexcept
    : path_(std::move(other.path_)),
      previous_directory_(std::move(other.previous_directory_)),
      active_(other.active_) {
  // The moved-from object must not undo the change when it is destroyed.
  other.active_ = false;
}

ScopedInstallFolder::~ScopedInstallFolder() {
  if (!active_) return;
  ClearBaseDirectoryOverride();
  std::error_code ignored;
  if (!previous_directory_.empty()) std::filesystem::current_path(previous_directory_, ignored);
}

}  // namespace quellix::ctl
