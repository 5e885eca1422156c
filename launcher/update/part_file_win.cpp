#include <windows.h>

#include <algorithm>
#include <memory>
#include <system_error>

#include "launcher/update/part_file.h"

namespace quellix {

namespace {

constexpr DWORD kHashBufferBytes = 1 << 20;

HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Opens a part file or its side file as the entry itself: a link (reparse point) there is refused,
// never followed, and so is anything but a plain disk file (a pipe or device would stall the
// download). Read and write access: a resumed download hashes what is there before it appends,
// and flushing needs write access. Not shared for writing: one download owns the file.
HANDLE OpenRegularFile(const std::filesystem::path& path, DWORD disposition, int& error_code) {
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_code = static_cast<int>(GetLastError());
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) {
    error_code = static_cast<int>(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error_code = ERROR_CANT_RESOLVE_FILENAME;
  } else if (GetFileType(file) != FILE_TYPE_DISK ||
             (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error_code = ERROR_BAD_FILE_TYPE;
  } else {
    return file;
  }
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

// Reads at `position` without moving the file pointer, so that writes after a read still land
// where they did before it. Returns the bytes read (0 at the end), or -1 with the error.
int64_t ReadAt(HANDLE file, char* data, DWORD size, uint64_t position, int& error_code) {
  LARGE_INTEGER saved{};
  const LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file, zero, &saved, FILE_CURRENT)) {
    error_code = static_cast<int>(GetLastError());
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(position >> 32);
  DWORD got = 0;
  const bool read = ReadFile(file, data, size, &got, &at) != FALSE;
  const DWORD read_error = GetLastError();
  SetFilePointerEx(file, saved, nullptr, FILE_BEGIN);
  if (!read && read_error != ERROR_HANDLE_EOF) {
    error_code = static_cast<int>(read_error);
    return -1;
  }
  return read ? got : 0;
}

}  // namespace

PartFile::~PartFile() { Close(); }

bool PartFile::Open(const std::filesystem::path& path, bool append, int& error_code) {
  Close();
  // Opened without truncating, so that a refused entry (a link) is left as it was; a fresh
  // download empties the file afterwards, a resumed one moves to its end.
  HANDLE file = OpenRegularFile(path, OPEN_ALWAYS, error_code);
  if (file == INVALID_HANDLE_VALUE) return false;
  const LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file, zero, nullptr, append ? FILE_END : FILE_BEGIN) ||
      (!append && !SetEndOfFile(file))) {
    error_code = static_cast<int>(GetLastError());
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool PartFile::OpenExisting(const std::filesystem::path& path, int& error_code) {
  Close();
  HANDLE file = OpenRegularFile(path, OPEN_EXISTING, error_code);
  if (file == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

bool PartFile::Read(char* data, size_t size, int& error_code) {
  if (handle_ == -1) {
    error_code = ERROR_INVALID_HANDLE;
    return false;
  }
  size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min<size_t>(size - done, kHashBufferBytes));
    const int64_t got = ReadAt(AsHandle(handle_), data + done, want, done, error_code);
    if (got <= 0) {
      if (got == 0) error_code = ERROR_HANDLE_EOF;
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

bool PartFile::HashPrefix(uint64_t size, Sha256Digest& digest, int& error_code) {
  if (handle_ == -1) {
    error_code = ERROR_INVALID_HANDLE;
    return false;
  }
  const auto buffer = std::make_unique<char[]>(kHashBufferBytes);
  uint64_t position = 0;
  while (position < size) {
    const DWORD want = static_cast<DWORD>(std::min<uint64_t>(kHashBufferBytes, size - position));
    const int64_t got = ReadAt(AsHandle(handle_), buffer.get(), want, position, error_code);
    if (got <= 0) {
      if (got == 0) error_code = ERROR_HANDLE_EOF;  // shorter than it was a moment ago
      return false;
    }
    digest.Update(buffer.get(), static_cast<size_t>(got));
    position += static_cast<uint64_t>(got);
  }
  return true;
}

bool PartFile::Write(const char* data, size_t size, int& error_code) {
  if (handle_ == -1) {
    error_code = ERROR_INVALID_HANDLE;
    return false;
  }
  while (size > 0) {
    const DWORD slice = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(handle_), data, slice, &written, nullptr)) {
      error_code = static_cast<int>(GetLastError());
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// Windows starts no write-back of a range on request; Flush writes it all.
void PartFile::StartWriteback(uint64_t, uint64_t) {}

bool PartFile::Flush(int& error_code) {
  if (handle_ == -1 || !FlushFileBuffers(AsHandle(handle_))) {
    error_code = handle_ == -1 ? ERROR_INVALID_HANDLE : static_cast<int>(GetLastError());
    return false;
  }
  return true;
}

void PartFile::Close() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

// The folder keeps the access list it inherits: an installation under the user's profile is the
// user's own. What is checked here is that the folder is a real one, not a link leading elsewhere.
bool PreparePrivateFolder(const std::filesystem::path& folder, int& error_code) {
  std::error_code ec;
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    error_code = static_cast<int>(GetLastError());
    return false;
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error_code = static_cast<int>(GetLastError());
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    error_code = ERROR_CANT_RESOLVE_FILENAME;
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error_code = ERROR_DIRECTORY;
    return false;
  }
  return true;
}

}  // namespace quellix
