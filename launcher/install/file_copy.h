// Platform seam: copies files replacing what is at the target. MinGW's std::filesystem fails every
// copy onto an existing file (overwrite_existing or not), so Windows copies with CopyFileW.
#pragma once

#include <filesystem>

#include "common/result/result.h"

namespace quellix {

// Copies one file's bytes to target, replacing a file already there. Links at source are followed.
Status CopyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

// Copies a file, or a folder with everything below it, to target: folders are made as needed, files
// already at the target are replaced and other files there are left alone. Links are followed, so a
// link that leads nowhere or in a circle fails the copy. Stops at the first failure, leaving what
// was copied so far.
Status CopyTreeReplacing(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace quellix
