// The launcher's self-update: the package is the launcher's installer, downloaded into the
// temporary folder and run instead of unpacked; after the success the main window is asked to
// close so the installer can replace the launcher's files. Stateless: every call recomputes its
// paths from the install layout.
#pragma once

#include <chrono>

#include "launcher/update/update_strategy.h"

namespace quellix {

inline constexpr char kLauncherInstallerName[] = "QuellixLauncher_Setup.exe";
inline constexpr char kTempFolderCreateFailed[] =
    "Failed to create temporary folder for launcher update.";
// The pause between the success message and the close request, so the page can show it.
inline constexpr std::chrono::milliseconds kLauncherCloseDelay{500};

class LauncherUpdateStrategy final : public IUpdateStrategy {
 public:
  // tmp/QuellixLauncher_Setup.exe (the installer keeps its vendor name on every platform).
  std::filesystem::path GetPackagePath() const override;
  // Twice the package; 0 when the package size is unknown.
  uint64_t GetRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) const override;
  // Makes sure the temporary folder exists. Anything already at that path (folder, file, link)
  // is left as it is.
  Status PrepareDestination() override;
  // Starts the installer (progress 95 "installing") without waiting for it.
  Status InstallPackage(const InstallContext& context) override;
  // Waits kLauncherCloseDelay, then asks the shell to close the main window.
  void OnSucceeded(const SuccessContext& context) override;
};

}  // namespace quellix
