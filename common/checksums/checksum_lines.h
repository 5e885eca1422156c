// The one reader of "checksums.txt": "<digest><space or tab><path>" per line, split at LF. Its
// three readers want slightly different things from a line, so each names its dialect.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result/result.h"

namespace quellix::checksums {

inline constexpr char kChecksumsFileName[] = "checksums.txt";

enum class Dialect {
  // The launcher's check of an engine folder: a line without a path is malformed and fails the
  // check; the path is kept to the end of the line, trailing spaces and tabs included.
  kLauncherVerify,
  // The set of paths an engine folder lists, to find the files a delta left behind: a line
  // without a path contributes nothing, and paths are normalised so two manifests compare
  // ('/' for '\', one leading "./" dropped, then leading asterisks and blanks, then trailing
  // blanks); a path that is empty after that contributes nothing either.
  kOrphanList,
  // The updater's check of its staging folder: a line without a path is skipped, and trailing
  // spaces and tabs of the path are trimmed.
  kUpdaterVerify,
};

enum class LineKind {
  kIgnored,    // blank, or nothing this dialect uses
  kMalformed,  // fails the check that reads it
  kEntry,
};

struct ChecksumLine {
  LineKind kind = LineKind::kIgnored;
  std::string digest;  // the bytes before the first space or tab, a byte-order mark included
  std::string path;    // the path field as text (path::NameBytesToUtf8), shaped by the dialect
};

// One line; a trailing run of CR and LF characters is dropped first. The digest field ends at
// the first space or tab and the path starts after the spaces, tabs and asterisks that follow.
ChecksumLine ParseChecksumLine(std::string_view line, Dialect dialect);

// Why a manifest could not be read to its end; the code of the error ReadChecksumFile returns.
enum class ReadFailure {
  kMissing = 1,  // nothing at that path
  kUnopenable,   // not a regular file, or it could not be opened
  kInterrupted,  // a read failed part-way: the lines before it were delivered
};

// Parses each line of the file in order and hands it to on_line (ignored lines included).
Status ReadChecksumFile(const std::filesystem::path& manifest, Dialect dialect,
                        const std::function<void(const ChecksumLine&)>& on_line);

}  // namespace quellix::checksums
