/*
 * Launcher wrappers over the shared state-file reader and writer, bound to the layout's file
 * locations and defaults. Readers return the given default when the shared reader finds no value.
 * The version and variant writers treat an empty value differently, and they log only writes that
 * succeed.
 */
#include "launcher/layout/state_files.h"

#include "common/state/state_file.h"
#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {

std::string ReadStateFile(const std::filesystem::path& path, std::string_view default_value) {
  return state::ReadStateValue(path, default_value);
}

bool WriteStateFile(const std::filesystem::path& path, std::string_view value) {
  return state::WriteStateValue(path, value).ok();
}

std::string ReadEngineVersion() {
  return ReadStateFile(GetEngineVersionFilePath(), kDefaultEngineVersion);
}
std::string ReadEngineVariant() {
  return ReadStateFile(GetEngineVariantFilePath(), kDefaultEngineVariant);
}
std::string ReadStagingVersion() { return ReadStateFile(GetStagingVersionFilePath(), ""); }

bool WriteVersionFile(const std::filesystem::path& folder, std::string_view version) {
  // An empty version is treated as nothing to record: it reports success and leaves any existing
  // file alone.
  if (version.empty()) return true;
  const std::filesystem::path path = folder / kVersionFileName;
  // A failed write returns false without logging, so the log holds successes only.
  if (!WriteStateFile(path, version)) return false;
  LogStrategy("Successfully wrote version " + std::string(version) + " to " + PathToUtf8(path));
  return true;
}

bool WriteVariantFile(const std::filesystem::path& folder, std::string_view variant) {
  // Unlike the version writer, an empty variant is an error, and it is logged before failing.
  if (variant.empty()) {
    LogStrategy("WriteVariantFile failed: variant parameter is empty.");
    return false;
  }
  const std::filesystem::path path = folder / kVariantFileName;
  if (!WriteStateFile(path, variant)) return false;
  LogStrategy("Successfully wrote variant " + std::string(variant) + " to " + PathToUtf8(path));
  return true;
}

}  // namespace quellix
