// The two file steps of a launcher update: replacing the installation's files with the verified
// staged ones, and recording the new launcher version.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result/result.h"
#include "common/state/state_file.h"
#include "updater/staged_file_list.h"

namespace quellix::updater {

inline constexpr std::string_view kLauncherVersionFileName = state::kLauncherVersionFileName;
// Suffix of the temporary name a new file is written under, beside its target.
inline constexpr std::string_view kReplacementSuffix = ".quellix-new";

// Installs the listed staged files (regular files only, never through a link) and the manifest
// into the destination; destination files the list lacks stay. Each file is copied under a
// temporary name beside its target while its bytes are hashed, flushed, and compared with its
// listed digest; only when every file is in place that way are they renamed over their targets.
// Before anything is written every target is checked to be replaceable. On failure the
// temporaries are removed and the old files stay whole; the error's message is the system's text
// for a system error. A leftover temporary of an interrupted run is simply replaced.
Status ReplaceLauncherFiles(const std::filesystem::path& staging_dir,
                            const std::filesystem::path& dest_dir, const StagedFileList& staged);

// Writes destination + "launcher_version.txt" as a state file (common/state), replacing the
// whole file. True only when every byte reached the file.
bool WriteLauncherVersionFile(const std::filesystem::path& dest_dir, std::string_view version);

}  // namespace quellix::updater
