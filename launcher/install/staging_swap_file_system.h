// Platform seam: the three directory operations of the staging swap. Production uses the real
// file system (RealSwapFileSystem); tests wrap it to fail chosen attempts, since a rename cannot
// be made to fail by permissions when the tests run as root.
#pragma once

#include <filesystem>
#include <system_error>

namespace quellix {

class ISwapFileSystem {
 public:
  virtual ~ISwapFileSystem() = default;

  // Whether something exists at the path (following links). A query that fails for any reason
  // other than "not found" sets error and returns false.
  virtual bool Exists(const std::filesystem::path& path, std::error_code& error) = 0;
  // Removes the directory with everything in it. A missing path is no error.
  virtual std::error_code RemoveAll(const std::filesystem::path& path) = 0;
  // Renames a directory. Never replaces an existing target: a directory rename on Windows fails
  // when the target exists, and the swap relies on that to keep an occupied backup name intact.
  virtual std::error_code Rename(const std::filesystem::path& from,
                                 const std::filesystem::path& to) = 0;
};

// The process-wide real file system; safe to use from any thread.
ISwapFileSystem& RealSwapFileSystem();

}  // namespace quellix
