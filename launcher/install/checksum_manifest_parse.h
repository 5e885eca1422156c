// The line grammar of "checksums.txt", apart from any file access so it can be tested and
// fuzzed on its own.
#pragma once

#include <string>
#include <string_view>

namespace quellix::manifest {

enum class LineKind {
  kBlank,      // nothing left after the line end was trimmed: ignored
  kMalformed,  // no separator, or nothing but separators after the digest: fails the check
  kEntry,
};

struct ManifestLine {
  LineKind kind = LineKind::kBlank;
  std::string digest;  // bytes up to the first space or tab, byte-order mark and all
  std::string path;    // the rest after spaces, tabs and asterisks; '/' and '\' both separate
};

// One line, split at LF by the caller; a trailing run of CR and LF characters is dropped here.
ManifestLine ParseManifestLine(std::string_view line);

// True when the path's last component is exactly "version.txt" (letter case counts).
bool IsVersionFileEntry(std::string_view path);

// True when the path stays below the manifest's folder: not absolute, no drive or network
// root, and no ".." that climbs above the folder.
bool IsContainedEntryPath(std::string_view path);

}  // namespace quellix::manifest
