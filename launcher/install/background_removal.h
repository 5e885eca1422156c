// Removes one file on a thread of its own, for files whose removal takes long (a package of a
// GiB frees its blocks for a while) and whose absence is needed only later.
#pragma once

#include <filesystem>
#include <thread>

namespace quellix {

class BackgroundFileRemoval {
 public:
  // Starts the removal; without a thread to be had the file is removed before this returns.
  explicit BackgroundFileRemoval(std::filesystem::path file);
  // Waits for the removal, so the file is gone (or could not be removed) once the owner is.
  ~BackgroundFileRemoval();
  BackgroundFileRemoval(const BackgroundFileRemoval&) = delete;
  BackgroundFileRemoval& operator=(const BackgroundFileRemoval&) = delete;

  // Returns once the removal has run; a file that could not be removed is left as it is.
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace quellix
