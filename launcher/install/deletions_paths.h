// Turning the relative paths that packages list ("deletions.txt", "checksums.txt") into paths
// inside a folder, so that no list can reach anything outside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace quellix {

// directory joined with relative (backslashes and slashes both separate), when the result lies
// strictly below directory: contained under the platform's name rules (common/path), not the
// directory itself, and not passing through a symbolic link on the way (which could lead
// anywhere). The final element may be a link: removing it removes the link only. nullopt
// otherwise.
std::optional<std::filesystem::path> ResolveInsideDirectory(const std::filesystem::path& directory,
                                                            std::string_view relative);

}  // namespace quellix
