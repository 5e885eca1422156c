// The release list "version.json" of a releases folder: a JSON array of release records. Packing
// adds or updates one record; every other record and member is kept as it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/result/result.h"

namespace quellix::pack {

inline constexpr char kReleaseListName[] = "version.json";

struct FullRelease {
  std::string id;  // empty: "<version>-<variant>"
  std::string version;
  std::string variant;
  std::string published_at;  // ISO 8601 UTC
  int rollout_percent = 100;
  std::string changelog;
  bool is_mandatory = false;
  std::string download_url;  // relative to the releases folder's address
  std::uint64_t size_bytes = 0;
  std::uint64_t uncompressed_size_bytes = 0;
  std::string checksum_sha256;
};

struct DeltaRelease {
  std::string version;
  std::string variant;
  std::string base_version;
  std::string download_url;
  std::uint64_t size_bytes = 0;
  std::uint64_t uncompressed_size_bytes = 0;
  std::string checksum_sha256;
};

// Adds the record of (version, variant), or updates the full-package members of the one there.
// A record of another release with the same id is an error.
Status UpsertFullRelease(const std::filesystem::path& releases_dir, const FullRelease& release);

// Sets the delta members of the existing record of (version, variant).
Status SetDeltaMembers(const std::filesystem::path& releases_dir, const DeltaRelease& delta);

// The current time as "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcNowIso8601();

// True for texts like "2026-01-15T12:00:00Z" (seconds and an optional fraction, Z or an offset).
bool IsIso8601Time(const std::string& text);

}  // namespace quellix::pack
