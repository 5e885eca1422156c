// The two file steps of a launcher update: copying the verified staging folder over the
// installation, and recording the new launcher version.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/state/state_file.h"

namespace quellix::updater {

inline constexpr std::string_view kLauncherVersionFileName = state::kLauncherVersionFileName;

// Copies every file and subfolder of the staging folder into the destination, replacing files
// that exist; destination files the staging folder lacks stay, and the staging folder itself is
// kept. Stops at the first error and returns false with the system's message; files copied
// before the error stay in place.
bool CopyStagingOverInstall(const std::filesystem::path& staging_dir,
                            const std::filesystem::path& dest_dir, std::string* error_text);

// Writes destination + "launcher_version.txt" as a state file (common/state), replacing the
// whole file. True only when every byte reached the file.
bool WriteLauncherVersionFile(const std::filesystem::path& dest_dir, std::string_view version);

}  // namespace quellix::updater
