// The launcher's self-update: the package is the launcher's installer, downloaded into the
// temporary folder and run instead of unpacked. Stateless: every call recomputes its paths from
// the install layout.
#pragma once

#include "launcher/update/update_strategy.h"

namespace quellix {

inline constexpr char kLauncherInstallerName[] = "QuellixLauncher_Setup.exe";
inline constexpr char kTempFolderCreateFailed[] =
    "Failed to create temporary folder for launcher update.";

class LauncherUpdateStrategy : public IUpdateStrategy {
 public:
  // tmp/QuellixLauncher_Setup.exe (the installer keeps its vendor name on every platform).
  std::filesystem::path GetPackagePath() const override;
  // The temporary folder; nothing is unpacked.
  std::filesystem::path GetExtractDirectory() const override;
  bool IsDeltaUpdate() const override { return false; }
  bool IsLauncherUpdate() const override { return true; }
  // Twice the package; 0 when the package size is unknown.
  uint64_t GetRequiredDiskSpace(uint64_t package_size, uint64_t uncompressed_size) const override;
  // Makes sure the temporary folder exists. Anything already at that path (folder, file, link)
  // is left as it is.
  bool PrepareDestination(std::string& error) override;
  // Nothing to do after unpacking: the installer does the work.
  bool PostExtract(const std::string& version, const std::string& variant,
                   std::string& error) override;
};

}  // namespace quellix
