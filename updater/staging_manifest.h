// The updater's reader of "checksums.txt" lines. Its rules are more lenient than the launcher's:
// lines without a path are skipped instead of failing, and trailing spaces and tabs of the path
// are trimmed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quellix::updater {

inline constexpr std::string_view kManifestFileName = "checksums.txt";

struct StagingManifestEntry {
  std::string digest;  // as written in the manifest, any letter case
  std::string path;    // as listed, UTF-8 (trailing spaces and tabs removed)
};

// One line, without its line end (trailing CR and LF are removed here too). Nothing for an empty
// line, a line without a space or tab, or a line with nothing after the separator.
std::optional<StagingManifestEntry> ParseStagingManifestLine(std::string_view line);

// Where a listed path lives below the staging folder. Backslashes count as separators (manifests
// are written on Windows too). Nothing for a path that is absolute or climbs out of the folder:
// such an entry can never name a staged file.
std::optional<std::filesystem::path> ResolveListedPath(const std::filesystem::path& staging_dir,
                                                       std::string_view listed_path);

}  // namespace quellix::updater
