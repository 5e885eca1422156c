// "checksums.txt": the list of a folder's files with their SHA-256 digests, and the check of a
// folder against it.
#pragma once

#include <filesystem>

#include "common/checksums/checksum_lines.h"
#include "launcher/install/extracted_digests.h"

namespace quellix {

inline constexpr auto& kChecksumManifestName = checksums::kChecksumsFileName;

// Checks every entry of directory/"checksums.txt". full_hash: each listed file must hash to its
// digest. Otherwise (the quick metadata mode) each must be a regular file of at least one byte,
// and digests are not looked at. Malformed lines, missing files, entries whose path is absolute
// or climbs out of the directory (never opened), a missing or unreadable manifest: false. Never
// stops at the first failure, so every listed file is looked at. Entries for a file named
// "version.txt" are skipped. Logs nothing. Files are hashed on all cores at once.
bool VerifyChecksums(const std::filesystem::path& directory, bool full_hash);

// The full check, taking the digest of each file that is still exactly as an extraction wrote it
// from extracted instead of reading it again; every other listed file is hashed from disk. Same
// outcome as VerifyChecksums(directory, true).
bool VerifyExtractedChecksums(const std::filesystem::path& directory,
                              const ExtractedDigests& extracted);

}  // namespace quellix
