// Full and delta engine packages made from engine trees on disk.
//
// A full package holds the whole tree and its "checksums.txt". A delta package holds the files
// that changed or were added since the base tree, the complete "checksums.txt" of the new tree,
// and a "deletions.txt" naming the folders and files the new tree no longer has.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result/result.h"
#include "tools/pack/tree_listing.h"

namespace quellix::pack {

struct PackedPackage {
  std::uint64_t size_bytes = 0;               // of the zip archive
  std::uint64_t uncompressed_size_bytes = 0;  // of the files inside
  std::string sha256;                         // of the zip archive, lower-case hex
  std::vector<std::string> members;           // archive paths in archive order
};

// Writes tree/"checksums.txt" (the manifest the package ships, replacing any there) and packs
// the tree into zip_path.
Result<PackedPackage> PackFullPackage(const std::filesystem::path& tree,
                                      const std::filesystem::path& zip_path);

struct DeltaPlan {
  std::vector<std::string> changed_or_added;  // files of the new tree to ship
  std::vector<std::string> deletions;         // removed folders (topmost) and files, sorted
};

// What a delta from base to next must carry. Fails when a path changes between file and folder:
// unpacking over the old tree cannot turn one into the other, so such a change needs a full
// package.
Result<DeltaPlan> PlanDelta(const std::filesystem::path& base_dir, const TreeListing& base,
                            const std::filesystem::path& next_dir, const TreeListing& next);

// Writes new_tree/"checksums.txt" and packs the delta from base_tree to new_tree into zip_path.
Result<PackedPackage> PackDeltaPackage(const std::filesystem::path& base_tree,
                                       const std::filesystem::path& new_tree,
                                       const std::filesystem::path& zip_path);

}  // namespace quellix::pack
