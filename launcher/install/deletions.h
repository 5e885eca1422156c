// The optional "deletions.txt" of an engine package (full or delta): one relative path per line,
// applied in file order to the folder that holds the list, after the package was unpacked there.
#pragma once

#include <filesystem>

namespace quellix {

inline constexpr char kDeletionsFileName[] = "deletions.txt";

// Removes every listed path from directory (a folder with everything in it, anything else as a
// single file), then deletes the list itself. Lines are split at LF, trailing CR, LF and spaces
// are dropped (tabs stay), empty lines are skipped; a missing path is skipped silently. A line
// that would reach outside directory is skipped with a "[Strategy] " log line. No list, nothing
// to do; nothing here fails the update.
void ApplyDeletions(const std::filesystem::path& directory);

}  // namespace quellix
