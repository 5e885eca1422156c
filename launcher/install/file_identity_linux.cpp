/*
 * Builds a file identity from stat or fstat on Linux, accepting only regular files and storing the
 * modification and status-change times as nanoseconds.
 */
#include <sys/stat.h>

#include "launcher/install/file_identity.h"

namespace quellix {
namespace {

int64_t Nanoseconds(const timespec& time) {
  // For example, 2 seconds and 5 nanoseconds give 2000000005.
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

bool FromStat(const struct stat& info, FileIdentity& identity) {
  if (!S_ISREG(info.st_mode)) return false;
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  identity.size = static_cast<uint64_t>(info.st_size);
  identity.modified = Nanoseconds(info.st_mtim);
  identity.changed = Nanoseconds(info.st_ctim);
  return true;
}

}  // namespace

bool IdentityOfOpenFile(intptr_t native, FileIdentity& identity) {
  struct stat info {};
  return ::fstat(static_cast<int>(native), &info) == 0 && FromStat(info, identity);
}

bool IdentityOfPath(const std::filesystem::path& path, FileIdentity& identity) {
  struct stat info {};
  // stat follows links, so a link to a regular file gives its target's identity.
  return ::stat(path.c_str(), &info) == 0 && FromStat(info, identity);
}

}  // namespace quellix
