#include "updater/launcher_replacement.h"

#include <system_error>

#include "updater/updater_log.h"

namespace quellix::updater {

bool CopyStagingOverInstall(const std::filesystem::path& staging_dir,
                            const std::filesystem::path& dest_dir, std::string* error_text) {
  std::error_code ec;
  std::filesystem::copy(
      staging_dir, dest_dir,
      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
      ec);
  if (!ec) return true;
  if (error_text != nullptr) *error_text = TextFromSystemBytes(ec.message());
  return false;
}

bool WriteLauncherVersionFile(const std::filesystem::path& dest_dir, std::string_view version) {
  // A full disk shows up only when the file is closed; the caller must not report such a file
  // as written.
  return state::WriteStateValue(dest_dir / kLauncherVersionFileName, version).ok();
}

}  // namespace quellix::updater
