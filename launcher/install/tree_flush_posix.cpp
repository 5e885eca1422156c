/*
 * Pushes a folder tree to the disk on POSIX in one walk with a recursive iterator. Each regular
 * file is fsynced as it is met, and each folder is only collected. The collected folders are then
 * fsynced in reverse order of discovery, and the root last. FlushOne opens every path read-only
 * with O_NOFOLLOW and fsyncs the descriptor. keep_first holds the first failure while the walk and
 * the remaining flushes go on, so one bad entry does not stop the rest from being flushed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/tree_flush.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// One fsync of an open descriptor on the path; O_RDONLY suffices for both files and folders.
Status FlushOne(const fs::path& path, bool directory) {
  // O_NOFOLLOW makes the open fail on a link rather than flush whatever it leads to, and
  // O_DIRECTORY refuses a non-folder where a folder is expected.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (directory ? O_DIRECTORY : 0);
  const int fd = open(PathToUtf8(path).c_str(), flags);
  if (fd < 0) {
    const int code = errno;
    return SystemError(code, "open " + PathToUtf8(path) + ": " + std::strerror(code));
  }
  // The descriptor is closed even when fsync fails, and the fsync error is what gets returned.
  Status status;
  if (fsync(fd) != 0) {
    const int code = errno;
    status = SystemError(code, "fsync " + PathToUtf8(path) + ": " + std::strerror(code));
  }
  close(fd);
  return status;
}

}  // namespace

Status FlushTree(const fs::path& folder) {
  Status first;
  const auto keep_first = [&first](Status status) {
    if (first.ok() && !status.ok()) first = std::move(status);
  };
  std::vector<fs::path> folders;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  const fs::recursive_directory_iterator end;
  if (error)
    return SystemError(error.value(), "list " + PathToUtf8(folder) + ": " + error.message());
  while (it != end) {
    std::error_code entry_error;
    // symlink_status reports a link as a link, so links are neither flushed nor collected as
    // folders. A failed status matches neither test, and the entry is skipped.
    const fs::file_status status = it->symlink_status(entry_error);
    if (fs::is_regular_file(status)) {
      keep_first(FlushOne(it->path(), false));
    } else if (fs::is_directory(status)) {
      folders.push_back(it->path());
    }
    it.increment(error);
    if (error) {
      keep_first(SystemError(error.value(), "list " + PathToUtf8(folder) + ": " + error.message()));
      break;
    }
  }
  // Folders after their files, the deepest first, the root last.
  for (auto folder_it = folders.rbegin(); folder_it != folders.rend(); ++folder_it) {
    keep_first(FlushOne(*folder_it, true));
  }
  keep_first(FlushOne(folder, true));
  return first;
}

}  // namespace quellix
