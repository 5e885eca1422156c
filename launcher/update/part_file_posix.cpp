#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "launcher/update/part_file.h"

namespace quellix {

PartFile::~PartFile() { Close(); }

bool PartFile::Open(const std::filesystem::path& path, bool append, int& error_code) {
  Close();
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  int fd;
  do {
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_code = errno;
    return false;
  }
  handle_ = fd;
  return true;
}

bool PartFile::Write(const char* data, size_t size, int& error_code) {
  if (handle_ < 0) {
    error_code = EBADF;
    return false;
  }
  while (size > 0) {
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

void PartFile::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace quellix
