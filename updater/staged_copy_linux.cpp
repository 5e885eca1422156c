#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "common/hash/sha256.h"
#include "updater/staged_copy.h"

namespace quellix::updater {
namespace {

constexpr size_t kCopyBufferBytes = 1 << 20;

Error ErrnoError(int code) {
  return SystemError(code, std::error_code(code, std::system_category()).message());
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports a failed close (a delayed write error shows up there).
  int Close() {
    const int result = close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A fresh file: a leftover (file or planted link) is unlinked first, and O_EXCL makes sure the
// name is ours when it is opened.
Result<int> CreateTemporary(const std::filesystem::path& temporary, mode_t mode) {
  if (unlink(temporary.c_str()) != 0 && errno != ENOENT) return ErrnoError(errno);
  const int fd =
      OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return ErrnoError(errno);
  return fd;
}

Status FlushAndClose(Descriptor& out, const std::filesystem::path& temporary) {
  if (fsync(out.get()) != 0 || out.Close() != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    return ErrnoError(code);
  }
  return Status::Ok();
}

}  // namespace

Result<std::string> CopyHashedToTemporary(const std::filesystem::path& source,
                                          const std::filesystem::path& temporary) {
  Descriptor in(OpenRetrying(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return ErrnoError(errno);  // ELOOP: a link stands there
  struct stat info {};
  if (fstat(in.get(), &info) != 0) return ErrnoError(errno);
  // Only the bytes of a regular file are installed: a folder, device or pipe is not a program.
  if (!S_ISREG(info.st_mode)) return ErrnoError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL);

  Result<int> created = CreateTemporary(temporary, info.st_mode & 0777);
  if (!created) return created.error();
  Descriptor out(*created);
  // The mode given to open is filtered by the umask; the launcher must stay executable.
  if (fchmod(out.get(), info.st_mode & 0777) != 0) {
    const int code = errno;
    unlink(temporary.c_str());
    return ErrnoError(code);
  }

  Sha256Digest digest;
  const auto buffer = std::make_unique<char[]>(kCopyBufferBytes);
  for (;;) {
    const ssize_t got = read(in.get(), buffer.get(), kCopyBufferBytes);
    if (got < 0 && errno == EINTR) continue;
    if (got == 0) break;
    if (got < 0 || !WriteAll(out.get(), buffer.get(), static_cast<size_t>(got))) {
      const int code = errno;
      unlink(temporary.c_str());
      return ErrnoError(code);
    }
    digest.Update(buffer.get(), static_cast<size_t>(got));
  }
  if (Status flushed = FlushAndClose(out, temporary); !flushed) return flushed.error();
  return FinishSha256Hex(digest);
}

Status WriteTemporary(std::string_view bytes, const std::filesystem::path& temporary) {
  Result<int> created = CreateTemporary(temporary, 0644);
  if (!created) return created.error();
  Descriptor out(*created);
  if (!WriteAll(out.get(), bytes.data(), bytes.size())) {
    const int code = errno;
    unlink(temporary.c_str());
    return ErrnoError(code);
  }
  return FlushAndClose(out, temporary);
}

Status MoveOver(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (rename(temporary.c_str(), target.c_str()) != 0) return ErrnoError(errno);
  return Status::Ok();
}

void FlushFolder(const std::filesystem::path& folder) {
  Descriptor dir(OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
}

}  // namespace quellix::updater
