// A disk that takes more writes than it can store, as a thinly provisioned volume or a disk image
// on a full host does: an ext4 image far larger than the small tmpfs that holds it, mounted at a
// folder. Writes succeed into the cache; the device refuses them once they are written back, and
// only a flush says so. Mounting needs root and a loop device; mounted() tells whether it worked.
#pragma once

#include <filesystem>

namespace quellix::testing {

class ThinDisk {
 public:
  // Mounts the disk at `at` (created); its backing store lives beside it.
  explicit ThinDisk(const std::filesystem::path& at);
  ~ThinDisk();
  ThinDisk(const ThinDisk&) = delete;
  ThinDisk& operator=(const ThinDisk&) = delete;

  bool mounted() const { return mounted_; }
  // What a restart finds: the file system as it is on the device, not in the cache.
  bool Remount();

 private:
  bool Mount();

  std::filesystem::path at_, backing_, image_;
  bool backing_mounted_ = false;
  bool mounted_ = false;
};

}  // namespace quellix::testing
