// SHA-256 of many files at once, one worker per core: hashing a tree of files is bound by the
// processor as soon as the files are in the cache, and one file can only be hashed in order.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quellix {

// How many files are hashed at the same time on this machine (its cores, at least one).
unsigned DefaultHashWorkers();

// The digest of each file, in the order given, each exactly as ComputeFileSha256 gives it (empty
// for a file that cannot be hashed). The largest files are started first so the workers finish
// together. workers = 0 picks DefaultHashWorkers().
std::vector<std::string> ComputeFileSha256s(const std::vector<std::filesystem::path>& files,
                                            unsigned workers = 0);

}  // namespace quellix
