// Platform seam: what tells one file on disk apart from another, and whether it changed since it
// was last looked at. A digest taken while a file was written stays valid for as long as the file
// at that path still has the identity it had when it was closed.
#pragma once

#include <cstdint>
#include <filesystem>

namespace quellix {

struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;  // inode or file index: unique on its volume while the file exists
  uint64_t size = 0;
  int64_t modified = 0;  // last write, in the platform's own unit
  int64_t changed = 0;   // last change of data or attributes where the platform keeps one

  bool operator==(const FileIdentity&) const = default;
};

// The identity of a file open for writing (descriptor on POSIX, HANDLE value on Windows).
bool IdentityOfOpenFile(intptr_t native, FileIdentity& identity);

// The identity of the regular file at path, links followed; false for anything else.
bool IdentityOfPath(const std::filesystem::path& path, FileIdentity& identity);

}  // namespace quellix
