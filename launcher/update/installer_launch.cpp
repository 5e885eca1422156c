#include "launcher/update/installer_launch.h"

#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/process/process.h"

namespace quellix {

std::vector<std::string> InstallerArguments(const std::filesystem::path& launcher_directory) {
  // Separate arguments: the folder needs no quoting, whatever characters it holds.
  return {"/SILENT", "/SP-", "/NOICONS", "/DIR=" + PathToUtf8(launcher_directory)};
}

std::filesystem::path LauncherDirectory() {
  std::filesystem::path directory = GetBaseDirectory();
  std::error_code ec;
  if (directory.empty()) directory = std::filesystem::current_path(ec);
  directory = std::filesystem::absolute(directory, ec).lexically_normal();
  if (!directory.has_filename() && directory.has_relative_path()) {
    directory = directory.parent_path();  // drop a trailing separator
  }
  return directory;
}

InstallerLaunch StartLauncherInstaller(const std::filesystem::path& setup_path) {
  InstallerLaunch launch;
  std::string error;
  if (!MakeExecutable(setup_path, error)) {
    // Starting it will fail and report the system's error number; keep the reason in the log.
    LogUpdateManager("Could not make the installer executable: " + error);
  }
  SpawnRequest request;
  request.program = setup_path;
  request.arguments = InstallerArguments(LauncherDirectory());
  const SpawnResult result = SpawnProcess(request);
  launch.started = result.started;
  launch.error_code = result.error_code;
  return launch;
}

}  // namespace quellix
