#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <system_error>

#include "launcher/install/zip_extract_io.h"

namespace quellix::zip_io {

const bool kFileNamesIgnoreCase = true;

std::FILE* OpenArchiveStream(const std::filesystem::path& zip) {
  // The wide open: a narrow name would be read in the ANSI code page.
  return _wfopen(zip.c_str(), L"rb");
}

int64_t StreamPosition(std::FILE* stream) { return _ftelli64(stream); }

bool ReadAt(std::FILE* stream, int64_t offset, void* buffer, size_t size) {
  return _fseeki64(stream, offset, SEEK_SET) == 0 && std::fread(buffer, 1, size, stream) == size;
}

ArchiveSpaceRelease::ArchiveSpaceRelease(const std::filesystem::path& zip) {
  // Shared with the stream that reads the archive; a sparse file is what lets NTFS free a stretch.
  HANDLE file = CreateFileW(
      zip.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD returned = 0;
  if (!DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr)) {
    CloseHandle(file);
    return;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
}

ArchiveSpaceRelease::~ArchiveSpaceRelease() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void ArchiveSpaceRelease::Release(uint64_t from, uint64_t to) {
  // Whole pages only, as on the other platforms; NTFS frees whole clusters of the stretch.
  constexpr uint64_t kPage = 4096;
  from = (from + kPage - 1) / kPage * kPage;
  to = to / kPage * kPage;
  if (handle_ == -1 || to <= from) return;
  FILE_ZERO_DATA_INFORMATION stretch{};
  stretch.FileOffset.QuadPart = static_cast<LONGLONG>(from);
  stretch.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(to);
  DWORD returned = 0;
  DeviceIoControl(reinterpret_cast<HANDLE>(handle_), FSCTL_SET_ZERO_DATA, &stretch, sizeof(stretch),
                  nullptr, 0, &returned, nullptr);
}

void CreateFolders(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
}

EntryOutput::~EntryOutput() {
  if (fd_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_)));
}

bool EntryOutput::Open(const std::filesystem::path& target) {
  // A read-only file is left alone (CREATE_ALWAYS refuses it with ERROR_ACCESS_DENIED). A reparse
  // point at the target is replaced rather than written through.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  // Windows refuses the open itself; Wine does not, so the attribute is checked first.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (!DeleteFileW(target.c_str())) return false;
  }
  HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Handles are pointer-sized but their values fit an int (the kernel keeps them below 2^24).
  fd_ = static_cast<int>(reinterpret_cast<intptr_t>(file));
  return true;
}

bool EntryOutput::Write(const char* data, size_t size) {
  HANDLE file = reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_));
  while (size > 0) {
    const DWORD slice = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file, data, slice, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

bool EntryOutput::Close(bool /*executable*/, FileIdentity* identity) {
  if (fd_ < 0) return false;
  const bool identity_ok = identity == nullptr || IdentityOfOpenFile(fd_, *identity);
  const BOOL closed = CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(fd_)));
  fd_ = -1;
  return closed != 0 && identity_ok;
}

}  // namespace quellix::zip_io
