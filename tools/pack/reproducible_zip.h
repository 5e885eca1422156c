// Zip archives whose bytes depend only on their members' names, contents and modes: entries in
// the given order, a fixed timestamp, fixed attributes, no extra fields.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result/result.h"

namespace quellix::pack {

struct ZipMember {
  std::string name;              // archive path, UTF-8 with '/' separators
  std::filesystem::path source;  // file whose bytes the entry holds
  bool executable = false;       // stored as Unix mode 0755 instead of 0644
};

// Writes the archive (replacing any file there) with the members deflated, in the given order.
// Fails also for no members; a failed write leaves no archive.
Status WriteReproducibleZip(const std::filesystem::path& zip_path,
                            const std::vector<ZipMember>& members);

}  // namespace quellix::pack
