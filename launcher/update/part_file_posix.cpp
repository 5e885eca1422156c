/*
 * Implements PartFile and PreparePrivateFolder with POSIX calls. Both open methods go through
 * OpenRegularFile, which refuses links and anything but a regular file, and they keep the
 * descriptor in handle_. Reads use pread at explicit offsets, while writes go to the descriptor's
 * position. Opens, reads and writes interrupted by a signal are retried.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "launcher/update/part_file.h"

namespace quellix {
namespace {

constexpr size_t kHashBufferBytes = 1 << 20;

int OpenRetrying(const std::filesystem::path& path, int flags, mode_t mode) {
  int fd;
  do {
    fd = open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens a part file or its side file: only a regular file is accepted. A pipe or device there
// would stall the download (or, opened for reading, wait for a writer), so it is opened without
// waiting and refused.
int OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode, int& error_code) {
  // O_NONBLOCK lets a FIFO open return at once instead of waiting for a peer. It is removed once
  // the file is known to be regular, so later I/O blocks normally.
  const int fd = OpenRetrying(path, flags | O_NONBLOCK, mode);
  if (fd < 0) {
    error_code = errno;
    return -1;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // If fstat fails, info stays zeroed and reads as non-regular. That case, like any non-regular
    // file, reports EINVAL; only a failing fcntl on a regular file reports errno.
    error_code = S_ISREG(info.st_mode) ? errno : EINVAL;
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

PartFile::~PartFile() { Close(); }

bool PartFile::Open(const std::filesystem::path& path, bool append, int& error_code) {
  Close();
  // O_APPEND makes each write land at the end, while O_TRUNC empties the file. O_CLOEXEC keeps the
  // descriptor out of programs later started through exec.
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
  const int fd = OpenRegularFile(path, flags, 0600, error_code);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool PartFile::OpenExisting(const std::filesystem::path& path, int& error_code) {
  Close();
  const int fd = OpenRegularFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW, 0, error_code);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool PartFile::Read(char* data, size_t size, int& error_code) {
  size_t done = 0;
  while (done < size) {
    // pread at offset done reads from the file's start and leaves the write position alone. A zero
    // return means the file is short, reported as EIO: asking for 10 bytes of a 6-byte file gives
    // 6, then 0.
    const ssize_t got =
        pread(static_cast<int>(handle_), data + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_code = got < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool PartFile::HashPrefix(uint64_t size, Sha256Digest& digest, int& error_code) {
  const auto buffer = std::make_unique<char[]>(kHashBufferBytes);
  uint64_t position = 0;
  while (position < size) {
    // Example: a 2.5 MiB prefix is read as 1 MiB, then 1 MiB, then 0.5 MiB.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kHashBufferBytes, size - position));
    const ssize_t got =
        pread(static_cast<int>(handle_), buffer.get(), want, static_cast<off_t>(position));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error_code = got < 0 ? errno : EIO;  // shorter than it was a moment ago
      return false;
    }
    digest.Update(buffer.get(), static_cast<size_t>(got));
    position += static_cast<uint64_t>(got);
  }
  return true;
}

bool PartFile::Write(const char* data, size_t size, int& error_code) {
  if (handle_ < 0) {
    error_code = EBADF;
    return false;
  }
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop advances by n and sends the rest.
    const ssize_t n = write(static_cast<int>(handle_), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_code = errno;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void PartFile::StartWriteback(uint64_t offset, uint64_t size) {
#ifdef __linux__
  if (handle_ >= 0) {
    sync_file_range(static_cast<int>(handle_), static_cast<off_t>(offset), static_cast<off_t>(size),
                    SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)offset;
  (void)size;
#endif
}

bool PartFile::Flush(int& error_code) {
  if (handle_ < 0 || fsync(static_cast<int>(handle_)) != 0) {
    error_code = handle_ < 0 ? EBADF : errno;
    return false;
  }
  return true;
}

void PartFile::Close() {
  // Resetting to -1 makes a second Close, or the destructor after Close, do nothing.
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

bool PreparePrivateFolder(const std::filesystem::path& folder, int& error_code) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  // EEXIST is accepted, so an existing entry of any kind goes on to the checks below.
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error_code = errno;
    return false;
  }
  // Tightened through a descriptor of the folder itself, so a link swapped in is not followed.
  const int fd = OpenRetrying(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) {
    error_code = errno;
    return false;
  }
  struct stat info {};
  bool ok = fstat(fd, &info) == 0;
  if (!ok) {
    error_code = errno;
  } else if (info.st_uid != geteuid()) {
    error_code = EPERM;
    ok = false;
  } else if ((info.st_mode & 0777) != 0700 && fchmod(fd, 0700) != 0) {
    error_code = errno;
    ok = false;
  }
  close(fd);
  return ok;
}

}  // namespace quellix
