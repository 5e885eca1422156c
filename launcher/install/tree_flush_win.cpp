// Windows flushes files through their handles (FlushFileBuffers needs write access); folder
// entries are made durable by the file system's own journal, so only files are flushed.
#include <windows.h>

#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/install/tree_flush.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// GENERIC_WRITE is required by FlushFileBuffers. The broad share flags let the open succeed while
// others hold the file, and FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its
// target.
Status FlushOne(const fs::path& path) {
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const int code = static_cast<int>(GetLastError());
    return SystemError(code, "open " + PathToUtf8(path) + ": " +
                                 std::error_code(code, std::system_category()).message());
  }
  Status status;
  // On a failed flush the handle is still closed, and the flush error is returned.
  if (!FlushFileBuffers(file)) {
    const int code = static_cast<int>(GetLastError());
    status = SystemError(code, "flush " + PathToUtf8(path) + ": " +
                                   std::error_code(code, std::system_category()).message());
  }
  CloseHandle(file);
  return status;
}

}  // namespace

// Walks the tree as the POSIX version does but flushes only regular files: folders are never
// opened or collected. The first failure is kept while the walk continues, and a listing error
// ends the walk.
Status FlushTree(const fs::path& folder) {
  Status first;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  const fs::recursive_directory_iterator end;
  if (error)
    return SystemError(error.value(), "list " + PathToUtf8(folder) + ": " + error.message());
  while (it != end) {
    std::error_code entry_error;
    // symlink_status keeps links out of the flush. A failed status reads as not regular, so that
    // entry is skipped without an error.
    if (fs::is_regular_file(it->symlink_status(entry_error))) {
      Status flushed = FlushOne(it->path());
      if (first.ok() && !flushed.ok()) first = std::move(flushed);
    }
    it.increment(error);
    if (error) {
      if (first.ok())
        first = SystemError(error.value(), "list " + PathToUtf8(folder) + ": " + error.message());
      break;
    }
  }
  return first;
}

}  // namespace quellix
