// SHA-256 digests as 64 lower-case hex characters; an empty string means no digest could be made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/hash/sha256_digest.h"

namespace quellix {

// Streams the file through a 64 KiB buffer. Empty on any failure (missing, unreadable, provider
// error). A read error part way stops the loop, and the digest of what was read is returned.
std::string ComputeFileSha256(const std::filesystem::path& path);

// Hashes the text's UTF-16LE code units (two bytes per unit, no terminator), so a digest of the
// same text is the same on every platform.
std::string ComputeStringSha256(std::string_view utf8);

// Finishes an incremental digest as hex; empty when the provider failed. For callers that hash
// bytes as they pass (a download, a copy) instead of reading a file again.
std::string FinishSha256Hex(Sha256Digest& digest);

// Compares two hex digests ignoring letter case; an empty digest never matches.
bool DigestsEqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quellix
