// Platform seam: the three directory operations of the staging swap. Production uses the real
// file system (RealSwapFileSystem); tests wrap it to fail chosen attempts, since a rename cannot
// be made to fail by permissions when the tests run as root.
#pragma once

#include <filesystem>

#include "common/result/result.h"

namespace quellix {

// A failed file-system call as the swap reports it: the errno value as the code and the
// system's text for it as the message.
Error SwapFileSystemError(int errno_value);

class ISwapFileSystem {
 public:
  virtual ~ISwapFileSystem() = default;

  // Whether something exists at the path (following links). A query that fails for any reason
  // other than "not found" is an error.
  virtual Result<bool> Exists(const std::filesystem::path& path) = 0;
  // Removes the directory with everything in it. A missing path is no error.
  virtual Status RemoveAll(const std::filesystem::path& path) = 0;
  // Renames a directory. Never replaces an existing target: a directory rename on Windows fails
  // when the target exists, and the swap relies on that to keep an occupied backup name intact.
  virtual Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The process-wide real file system; safe to use from any thread.
ISwapFileSystem& RealSwapFileSystem();

}  // namespace quellix
