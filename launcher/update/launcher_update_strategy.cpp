/*
 * Carries out the launcher's self-update steps. The package is a fixed name in the layout's
 * temporary folder, and the disk-space need is twice the package. Preparation only ensures that
 * the folder exists. Installation hands the file and the expected checksum to
 * StartLauncherInstaller. After success the strategy waits, then requests a close so the installer
 * can replace the launcher's files.
 */
#include "launcher/update/launcher_update_strategy.h"

#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/update/installer_launch.h"
#include "launcher/update/update_observers.h"

namespace quellix {

std::filesystem::path LauncherUpdateStrategy::GetPackagePath() const {
  return GetTempDirectory() / kLauncherInstallerName;
}

uint64_t LauncherUpdateStrategy::GetRequiredDiskSpace(uint64_t package_size,
                                                      uint64_t /*uncompressed_size*/) const {
  // Example: a 50,000,000-byte package needs 100,000,000 bytes. The unpacked size plays no part.
  return package_size * 2;
}

Status LauncherUpdateStrategy::PrepareDestination() {
  const std::filesystem::path temp = GetTempDirectory();
  std::error_code ec;
  // symlink_status: a dangling link also counts as "something is there". A failed query counts
  // as absence, so creation is attempted.
  if (std::filesystem::exists(std::filesystem::symlink_status(temp, ec))) return Status::Ok();
  ec.clear();
  std::filesystem::create_directories(temp, ec);
  // Callers see this fixed message, while the system's error number travels in the code.
  if (ec) return SystemError(ec.value(), kTempFolderCreateFailed);
  return Status::Ok();
}

Status LauncherUpdateStrategy::InstallPackage(const InstallContext& context) {
  if (context.report_progress) context.report_progress(95, kStateInstalling);
  std::error_code ec;
  std::filesystem::path setup = std::filesystem::absolute(GetPackagePath(), ec);
  // If the absolute path cannot be formed, the layout's path is used as it is.
  if (ec) setup = GetPackagePath();
  LogUpdateManager("Directly executing launcher installer setup: " + PathToUtf8(setup));
  // Checked again on the file that is started: the temporary folder has other writers.
  const Status launch = StartLauncherInstaller(setup, context.checksum_sha256);
  if (!launch.ok()) {
    const std::string message = "Failed to execute installer setup package. Error code: " +
                                std::to_string(launch.error().code);
    LogUpdateManager(message);
    // The launch error's category and code are kept; only the message is replaced by one that
    // carries the code.
    return Error{launch.error().category, launch.error().code, message};
  }
  LogUpdateManager("Installer executed successfully.");
  return Status::Ok();
}

void LauncherUpdateStrategy::OnSucceeded(const SuccessContext& context) {
  LogUpdateManager(
      "Launcher update completed. Posting WM_DESTROY in 500ms to exit and allow installer to "
      "replace files.");
  // A null clock skips the pause and an empty close_request skips the close, so either one can be
  // left out.
  if (context.clock != nullptr) context.clock->SleepFor(kLauncherCloseDelay);
  if (context.close_request) context.close_request();
}

}  // namespace quellix
