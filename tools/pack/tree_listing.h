// The files and folders of a tree to be packed, by relative path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "common/result/result.h"

namespace quellix::pack {

struct TreeListing {
  // Relative UTF-8 path with '/' separators -> size in bytes. Sorted by path bytes.
  std::map<std::string, std::uint64_t> files;
  // Every folder below the root, by relative path.
  std::set<std::string> folders;
};

// Walks directory. Fails when it cannot be read or holds anything that a package cannot carry
// faithfully: symbolic links, special files, names that are not UTF-8 or that contain a
// backslash or a line break (the manifest and deletion list are line-based).
Result<TreeListing> ListTree(const std::filesystem::path& directory);

}  // namespace quellix::pack
