#include "updater/launcher_replacement.h"

#include <fstream>
#include <system_error>

#include "common/text/utf.h"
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
  std::string bytes;
  for (const char16_t unit : Utf8ToUtf16(version)) bytes += static_cast<char>(unit & 0xFF);

  std::ofstream file(dest_dir / kLauncherVersionFileName, std::ios::binary | std::ios::trunc);
  if (!file.is_open()) return false;
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // A full disk shows up only here; the caller must not report such a file as written.
  return !file.fail();
}

}  // namespace quellix::updater
