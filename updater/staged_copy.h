// Platform seam: the file steps of replacing the launcher's files without ever leaving one
// half-written. A new file is written completely under a temporary name beside its target and
// flushed to disk, and only then renamed over the target, so at every moment the target is
// either the old file or the new one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result/result.h"

namespace quellix::updater {

// Copies `source` to `temporary`, hashing the bytes as they pass, and flushes the copy. The source
// must be a regular file reached without a symbolic link in its last component; the copy gets the
// source's permission bits. Whatever stood at `temporary` is replaced (a leftover of a killed run).
// Returns the lower-case hex SHA-256 of the bytes copied.
Result<std::string> CopyHashedToTemporary(const std::filesystem::path& source,
                                          const std::filesystem::path& temporary);

// Writes the bytes to `temporary` and flushes them, like CopyHashedToTemporary.
Status WriteTemporary(std::string_view bytes, const std::filesystem::path& temporary);

// Renames `temporary` over `target` in one step.
Status MoveOver(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Flushes a folder's entries, so renames into it survive a power loss.
void FlushFolder(const std::filesystem::path& folder);

}  // namespace quellix::updater
