// Where the entries of the staging folder's "checksums.txt" (read by the shared reader's updater
// dialect, common/checksums) live below that folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quellix::updater {

// Where a listed path lives below the staging folder, lexically normalised. Backslashes count as
// separators (manifests are written on Windows too). Nothing for a path the platform's name
// rules do not keep inside the folder (common/path): such an entry can never name a staged file.
std::optional<std::filesystem::path> ResolveListedPath(const std::filesystem::path& staging_dir,
                                                       std::string_view listed_path);

}  // namespace quellix::updater
