// The metadata mode's one file-system query per listed file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace quellix::manifest {

// Status queries for files below one folder. Where the platform allows, each query is made
// relative to a handle on the folder, so it walks only the listed path: thousands of entries
// then stay within a few milliseconds.
class FolderFiles {
 public:
  explicit FolderFiles(const std::filesystem::path& folder);
  ~FolderFiles();
  FolderFiles(const FolderFiles&) = delete;
  FolderFiles& operator=(const FolderFiles&) = delete;

  // True when the relative path ('/'-separated UTF-8, symbolic links followed) is a regular
  // file of at least one byte; one status query answers both.
  bool IsNonEmptyRegularFile(const std::string& relative) const;

 private:
  std::filesystem::path folder_;
  intptr_t handle_ = -1;
};

}  // namespace quellix::manifest
