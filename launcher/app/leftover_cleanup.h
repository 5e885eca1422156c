// Start-up removes the unpack folder an interrupted update may have left in the "tmp" folder.
#pragma once

#include <filesystem>

namespace quellix {

inline constexpr int kLeftoverRemovalRetries = 10;

// Removes the file-system object at path recursively, ignoring every error; a folder that cannot
// be emptied at once is tried again up to kLeftoverRemovalRetries times. True when it is gone.
bool RemoveLeftoverFolder(const std::filesystem::path& path);

}  // namespace quellix
