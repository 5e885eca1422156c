#include <windows.h>

#include "launcher/update/part_file.h"

namespace quellix {

namespace {
HANDLE AsHandle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }
}  // namespace

PartFile::~PartFile() { Close(); }

bool PartFile::Open(const std::filesystem::path& path, bool append, int& error_code) {
  Close();
  // Not shared: one download owns the part file. Appending opens the existing file and moves to
  // its end; a fresh download truncates.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr,
                            append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error_code = static_cast<int>(GetLastError());
    return false;
  }
  if (append && SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    error_code = static_cast<int>(GetLastError());
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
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

void PartFile::Close() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
  handle_ = -1;
}

}  // namespace quellix
