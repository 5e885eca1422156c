// What a delta update removes besides its "deletions.txt": the files the old engine's manifest
// lists and the new one no longer does.
#pragma once

#include <filesystem>
#include <set>
#include <string>

namespace quellix {

// Orders paths by their UTF-16 code units, the order the removals (and their log lines) follow.
struct Utf16CodeUnitLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using ManifestPathSet = std::set<std::string, Utf16CodeUnitLess>;

// The path of every entry of a "checksums.txt" as the orphan-list dialect of the shared reader
// gives it (normalised so that two manifests compare; letter case counts). A manifest that
// cannot be opened gives the empty set.
ManifestPathSet ReadManifestPaths(const std::filesystem::path& manifest);

// For each path of engine/checksums.txt (ascending) missing from staging/checksums.txt: removes
// it from staging with a "[Strategy] Removing orphaned delta file: " line, then removes the
// folders that removal left empty, up to but not including staging. Does nothing unless both
// manifests exist. A path that would lead outside staging is skipped with a log line.
void RemoveOrphanedFiles(const std::filesystem::path& engine_directory,
                         const std::filesystem::path& staging_directory);

}  // namespace quellix
