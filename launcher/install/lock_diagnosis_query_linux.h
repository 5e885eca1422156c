// Linux: which processes use a folder tree. Renaming a folder never fails on Linux because a
// process uses it, so the staging swap asks this first and treats a used folder as busy, the way
// the platform the swap was designed for refuses the rename.
#pragma once

#include <filesystem>
#include <vector>

#include "launcher/install/lock_diagnosis_query.h"

namespace quellix {

// Processes with an open file, the working folder, the program image or a mapped file at or
// below the path, each once, in ascending process id. Processes that cannot be inspected are
// left out.
std::vector<ProcessHoldingPath> ProcessesUsingTree(const std::filesystem::path& path);

}  // namespace quellix
