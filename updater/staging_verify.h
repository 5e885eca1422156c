// Checks the staged launcher files against the staging folder's "checksums.txt" before anything
// is copied over the installation.
#pragma once

#include <filesystem>

#include "updater/updater_log.h"

namespace quellix::updater {

// Hashes every listed file (every entry, "version.txt" included) and logs each problem as a
// "[Verify] " line. False when the manifest is missing or unreadable or any entry failed; the
// check never stops early, so every problem is in the log.
bool VerifyStagingFiles(const std::filesystem::path& staging_dir, const UpdaterLog& log);

}  // namespace quellix::updater
