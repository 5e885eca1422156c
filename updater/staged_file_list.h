// The files a launcher update installs: the entries of the staging folder's "checksums.txt", read
// once, so that what is copied is exactly what the manifest vouches for and nothing else.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result/result.h"

namespace quellix::updater {

struct StagedFile {
  std::string listed_path;         // as the manifest lists it, for messages
  std::filesystem::path relative;  // normalised; the same below staging and installation
  std::string digest;              // expected, any letter case
};

struct StagedFileList {
  std::string manifest_bytes;  // installed as read, the record of what was installed
  std::vector<StagedFile> files;
};

// Fails when the manifest cannot be read, lists a path outside the staging folder, or lists no
// file at all (an empty manifest vouches for nothing).
Result<StagedFileList> ReadStagedFileList(const std::filesystem::path& staging_dir);

}  // namespace quellix::updater
