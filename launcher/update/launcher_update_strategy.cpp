#include "launcher/update/launcher_update_strategy.h"

#include <system_error>

#include "launcher/layout/install_layout.h"

namespace quellix {

std::filesystem::path LauncherUpdateStrategy::GetPackagePath() const {
  return GetTempDirectory() / kLauncherInstallerName;
}

std::filesystem::path LauncherUpdateStrategy::GetExtractDirectory() const {
  return GetTempDirectory();
}

uint64_t LauncherUpdateStrategy::GetRequiredDiskSpace(uint64_t package_size,
                                                      uint64_t /*uncompressed_size*/) const {
  return package_size * 2;
}

bool LauncherUpdateStrategy::PrepareDestination(std::string& error) {
  const std::filesystem::path temp = GetTempDirectory();
  std::error_code ec;
  // symlink_status: a dangling link also counts as "something is there". A failed query counts
  // as absence, so creation is attempted.
  if (std::filesystem::exists(std::filesystem::symlink_status(temp, ec))) return true;
  ec.clear();
  std::filesystem::create_directories(temp, ec);
  if (ec) {
    error = kTempFolderCreateFailed;
    return false;
  }
  return true;
}

bool LauncherUpdateStrategy::PostExtract(const std::string& /*version*/,
                                         const std::string& /*variant*/, std::string& /*error*/) {
  return true;
}

}  // namespace quellix
