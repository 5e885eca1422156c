/*
 * Builds the disk in three layers: a 2 MiB tmpfs mounted on backing_, a sparse 64 MiB ext4 image
 * inside it, and a loop mount of that image at at_. Each flag records one mount that succeeded,
 * and the destructor undoes only those, inner mount first.
 */
#include "tests/support/thin_disk.h"

#include <sys/mount.h>

#include <cstdlib>
#include <string>

namespace quellix::testing {

ThinDisk::ThinDisk(const std::filesystem::path& at)
    : at_(at), backing_(at.parent_path() / "thin_backing"), image_(backing_ / "disk.img") {
  std::filesystem::create_directories(at);
  std::filesystem::create_directories(backing_);
  // Without the tmpfs, for example when not run as root, the constructor stops here and mounted()
  // stays false.
  if (mount("tmpfs", backing_.c_str(), "tmpfs", 0, "size=2m") != 0) return;
  backing_mounted_ = true;
  // No journal and no table initialisation: the new file system itself fits the small store.
  const std::string format = "truncate -s 64M '" + image_.string() +
                             "' && mkfs.ext4 -q -F -O ^has_journal -E "
                             "lazy_itable_init=1,nodiscard '" +
                             image_.string() + "' >/dev/null 2>&1";
  mounted_ = std::system(format.c_str()) == 0 && Mount();
}

ThinDisk::~ThinDisk() {
  if (mounted_) umount2(at_.c_str(), 0);
  if (backing_mounted_) umount2(backing_.c_str(), MNT_DETACH);
}

bool ThinDisk::Remount() {
  // mounted() becomes false if either the unmount or the new mount fails.
  mounted_ = umount2(at_.c_str(), 0) == 0 && Mount();
  return mounted_;
}

bool ThinDisk::Mount() {
  const std::string command =
      "mount -o loop '" + image_.string() + "' '" + at_.string() + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace quellix::testing
