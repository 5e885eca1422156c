// The launcher's own rules for the entries of a "checksums.txt" (the line grammar is the shared
// reader's, common/checksums), apart from any file access so they can be tested and fuzzed alone.
#pragma once

#include <string_view>

namespace quellix::manifest {

// True when the path's last component is exactly "version.txt" (letter case counts).
bool IsVersionFileEntry(std::string_view path);

// True when the path stays below the manifest's folder under the platform's name rules: not
// absolute, no drive or network root, no ".." that climbs above the folder, and (on Windows) no
// name the file system would read as a stream, a device or a short alias.
bool IsContainedEntryPath(std::string_view path);

}  // namespace quellix::manifest
