// Starts the launcher's downloaded installer silently, targeting the launcher's own folder, and
// does not wait for it. On POSIX the file is made executable first (a download has no execute
// permission).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellix {

struct InstallerLaunch {
  bool started = false;
  int error_code = 0;  // the system's error number when not started
};

// The installer's arguments: "/SILENT", "/SP-", "/NOICONS", "/DIR=" + the launcher's folder.
std::vector<std::string> InstallerArguments(const std::filesystem::path& launcher_directory);

// The launcher's folder (the install's base folder) without a trailing separator.
std::filesystem::path LauncherDirectory();

InstallerLaunch StartLauncherInstaller(const std::filesystem::path& setup_path);

}  // namespace quellix
