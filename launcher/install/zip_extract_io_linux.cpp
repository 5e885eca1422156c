#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "launcher/install/zip_extract_io.h"

namespace quellix::zip_io {
namespace {

// The tree must be on the disk before the swap publishes it. Handing each finished stretch to the
// disk while the rest is still being unpacked lets the disk work alongside the unpacking, so the
// flush before the swap finds little left to wait for.
constexpr uint64_t kWritebackStretch = uint64_t{8} << 20;

// Starts writing back a stretch of the file without waiting for it; only a hint, so a failure
// is left to the flush that follows to report.
void StartWriteback(int fd, uint64_t from, uint64_t to) {
  if (to > from) {
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from),
                      SYNC_FILE_RANGE_WRITE);
  }
}

}  // namespace

const bool kFileNamesIgnoreCase = false;

std::FILE* OpenArchiveStream(const std::filesystem::path& zip) {
  return std::fopen(zip.c_str(), "rbe");
}

int64_t StreamPosition(std::FILE* stream) { return ::ftello(stream); }

bool ReadAt(std::FILE* stream, int64_t offset, void* buffer, size_t size) {
  return ::fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0 &&
         std::fread(buffer, 1, size, stream) == size;
}

ArchiveSpaceRelease::ArchiveSpaceRelease(const std::filesystem::path& zip)
    : handle_(::open(zip.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC)) {}

ArchiveSpaceRelease::~ArchiveSpaceRelease() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void ArchiveSpaceRelease::Release(uint64_t from, uint64_t to) {
  // Whole pages only: punching part of one would write zeros into it, which is slower than
  // leaving it, and the bytes beside the stretch belong to the neighbouring entries.
  constexpr uint64_t kPage = 4096;
  from = (from + kPage - 1) / kPage * kPage;
  to = to / kPage * kPage;
  if (handle_ < 0 || to <= from) return;
  ::fallocate(static_cast<int>(handle_), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
              static_cast<off_t>(from), static_cast<off_t>(to - from));
}

void CreateFolders(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

EntryOutput::~EntryOutput() {
  if (fd_ >= 0) ::close(fd_);
}

bool EntryOutput::Open(const std::filesystem::path& target) {
  struct stat existing {};
  // Root may write anyway; a file without its owner's write bit is read-only here, as it would
  // be on Windows, and is left alone.
  if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      (existing.st_mode & S_IWUSR) == 0)
    return false;
  fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  return fd_ >= 0;
}

bool EntryOutput::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
    written_ += static_cast<uint64_t>(written);
  }
  if (written_ - writeback_from_ >= kWritebackStretch) {
    StartWriteback(fd_, writeback_from_, written_);
    writeback_from_ = written_;
  }
  return true;
}

bool EntryOutput::Close(bool executable, FileIdentity* identity) {
  if (fd_ < 0) return false;
  StartWriteback(fd_, writeback_from_, written_);
  writeback_from_ = written_;
  // Only the execute bits travel from the archive: never set-id bits or wider write access.
  const bool mode_ok = !executable || ::fchmod(fd_, 0755) == 0;
  // Taken last, after the mode change, so it is the identity the file keeps.
  const bool identity_ok = identity == nullptr || IdentityOfOpenFile(fd_, *identity);
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 && mode_ok && identity_ok;
}

}  // namespace quellix::zip_io
