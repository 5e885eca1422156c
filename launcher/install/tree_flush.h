// Platform seam: pushes a folder tree's contents to the disk (every regular file, then every
// folder, so the names are durable too). A swap by renames is only as good as what the renamed
// tree holds on the disk: without this a power loss shortly after the swap can leave files that
// exist with their names but are empty.
#pragma once

#include <filesystem>

#include "common/result/result.h"

namespace quellix {

// Flushes every regular file and folder below the folder, the folder itself included. Links are
// not followed. Goes on past a failure and returns the first one.
Status FlushTree(const std::filesystem::path& folder);

}  // namespace quellix
