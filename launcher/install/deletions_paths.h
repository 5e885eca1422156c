// Turning the relative paths that packages list ("deletions.txt", "checksums.txt") into paths
// inside a folder, so that no list can reach anything outside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellix {

// A path field's bytes as UTF-8: kept when they are valid UTF-8, otherwise each byte is taken
// as one character (U+0000 to U+00FF), the way the lists have always been read.
std::string PackagePathText(std::string_view bytes);

// directory joined with relative (backslashes and slashes both separate), when the result lies
// strictly below directory: not absolute, not climbing out with "..", not the directory itself,
// and not passing through a symbolic link on the way (which could lead anywhere). The final
// element may be a link: removing it removes the link only. nullopt otherwise.
std::optional<std::filesystem::path> ResolveInsideDirectory(const std::filesystem::path& directory,
                                                            std::string_view relative);

}  // namespace quellix
