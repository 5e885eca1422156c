// Windows: the copy runs through handles. The source is opened as the entry itself (a reparse
// point is seen, never followed) and must be a plain disk file; the temporary is made fresh,
// written, flushed through its handle and renamed over the target with write-through.
#include <windows.h>

#include <memory>
#include <system_error>

#include "common/hash/sha256.h"
#include "updater/staged_copy.h"

namespace quellix::updater {
namespace {

constexpr DWORD kCopyBufferBytes = 1 << 20;

Error WindowsError(DWORD code) {
  return SystemError(static_cast<int>(code),
                     std::error_code(static_cast<int>(code), std::system_category()).message());
}

Error LastError() { return WindowsError(GetLastError()); }

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Closes now and reports a failed close.
  bool Close() {
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

bool WriteAll(HANDLE file, const char* data, DWORD size) {
  while (size > 0) {
    DWORD written = 0;
    if (!WriteFile(file, data, size, &written, nullptr)) return false;
    data += written;
    size -= written;
  }
  return true;
}

// A fresh file: a leftover (file or planted link) is deleted first, and CREATE_NEW makes sure the
// name is ours when it is opened. Nobody else may open it while it is being written.
Result<HANDLE> CreateTemporary(const std::filesystem::path& temporary) {
  if (!DeleteFileW(temporary.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    return LastError();
  }
  HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  return file;
}

// Undoes a temporary that could not be completed and reports the error that stopped it.
Error Abandon(Handle& out, const std::filesystem::path& temporary, DWORD code) {
  if (out.valid()) out.Close();
  DeleteFileW(temporary.c_str());
  return WindowsError(code);
}

Status FlushAndClose(Handle& out, const std::filesystem::path& temporary) {
  if (!FlushFileBuffers(out.get())) return Abandon(out, temporary, GetLastError());
  if (!out.Close()) return Abandon(out, temporary, GetLastError());
  return Status::Ok();
}

}  // namespace

Result<std::string> CopyHashedToTemporary(const std::filesystem::path& source,
                                          const std::filesystem::path& temporary) {
  Handle in(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  // A folder cannot be opened this way at all (access denied), which is the answer for it too.
  if (!in.valid()) return LastError();
  // Only the bytes of a plain file are installed: a link, device or pipe is not a program.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(in.get(), &info)) return LastError();
  if (GetFileType(in.get()) != FILE_TYPE_DISK ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return WindowsError(ERROR_ACCESS_DENIED);
  }

  Result<HANDLE> created = CreateTemporary(temporary);
  if (!created) return created.error();
  Handle out(*created);

  Sha256Digest digest;
  const auto buffer = std::make_unique<char[]>(kCopyBufferBytes);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), buffer.get(), kCopyBufferBytes, &got, nullptr)) {
      return Abandon(out, temporary, GetLastError());
    }
    if (got == 0) break;
    if (!WriteAll(out.get(), buffer.get(), got)) return Abandon(out, temporary, GetLastError());
    digest.Update(buffer.get(), got);
  }
  if (Status flushed = FlushAndClose(out, temporary); !flushed) return flushed.error();
  return FinishSha256Hex(digest);
}

Status WriteTemporary(std::string_view bytes, const std::filesystem::path& temporary) {
  Result<HANDLE> created = CreateTemporary(temporary);
  if (!created) return created.error();
  Handle out(*created);
  while (!bytes.empty()) {
    const DWORD chunk =
        bytes.size() > kCopyBufferBytes ? kCopyBufferBytes : static_cast<DWORD>(bytes.size());
    if (!WriteAll(out.get(), bytes.data(), chunk)) return Abandon(out, temporary, GetLastError());
    bytes.remove_prefix(chunk);
  }
  return FlushAndClose(out, temporary);
}

Status MoveOver(const std::filesystem::path& temporary, const std::filesystem::path& target) {
  // A running program cannot be replaced: that fails here, before the target changes.
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError();
  }
  return Status::Ok();
}

// The file system's journal keeps folder entries; there is no folder handle to flush.
void FlushFolder(const std::filesystem::path& /*folder*/) {}

}  // namespace quellix::updater
