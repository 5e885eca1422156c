// Writes a folder's "checksums.txt", for vendors packing a release and for support.
#pragma once

#include <filesystem>

#include "common/result/result.h"

namespace quellix {

// Lists every regular file below directory, except the top-level "checksums.txt" itself, as
// "<sha256>  <relative/path>" lines (forward slashes, LF line ends, sorted by path bytes) and
// writes them to directory/"checksums.txt", replacing it whole only once every file is hashed.
// Symbolic links are neither followed nor listed. Fails when a file cannot be hashed, a name
// cannot be listed in this format, or the manifest cannot be written.
Status WriteChecksumManifest(const std::filesystem::path& directory);

}  // namespace quellix
