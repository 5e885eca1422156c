// Platform seam: the full path of the running program (/proc/self/exe on Linux,
// GetModuleFileNameW on Windows). Empty when it cannot be obtained.
#pragma once

#include <filesystem>

namespace quellix {

std::filesystem::path GetRunningProgramPath();

}  // namespace quellix
