// The install folder a subcommand works on (--base DIR): while an object of this class lives, the
// launcher's layout and logs hang off DIR and DIR is the current directory, as the program folder
// is for the launcher. Leaving the scope, on every path, puts both back.
#pragma once

#include <filesystem>
#include <string>

#include "common/result/result.h"

namespace quellix::ctl {

class ScopedInstallFolder {
 public:
  // `create`: make DIR and its tmp and engine folders first, as the launcher's start-up does.
  // Otherwise DIR must exist. Errors say in plain words why DIR cannot be used.
  static Result<ScopedInstallFolder> Enter(const std::string& folder_text, bool create);

  ScopedInstallFolder(ScopedInstallFolder&& other) noexcept;
  ScopedInstallFolder& operator=(ScopedInstallFolder&&) = delete;
  ScopedInstallFolder(const ScopedInstallFolder&) = delete;
  ScopedInstallFolder& operator=(const ScopedInstallFolder&) = delete;
  ~ScopedInstallFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  ScopedInstallFolder(std::filesystem::path path, std::filesystem::path previous_directory);

  std::filesystem::path path_;
  std::filesystem::path previous_directory_;
  bool active_ = true;
};

}  // namespace quellix::ctl
