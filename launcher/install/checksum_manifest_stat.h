// The metadata mode's one file-system query per listed file.
#pragma once

#include <filesystem>

namespace quellix::manifest {

// True when the path (symbolic links followed) is a regular file of at least one byte. One
// status query answers both, so a check over thousands of files stays within a few
// milliseconds.
bool IsNonEmptyRegularFile(const std::filesystem::path& path);

}  // namespace quellix::manifest
