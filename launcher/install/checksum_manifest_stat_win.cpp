#include <windows.h>

#include <string>

#include "common/text/wide.h"
#include "launcher/install/checksum_manifest_stat.h"

namespace quellix::manifest {

// Windows has no query relative to a folder handle; the full path is built per query.
FolderFiles::FolderFiles(const std::filesystem::path& folder) : folder_(folder) {}

FolderFiles::~FolderFiles() = default;

namespace {

// A symbolic link's own attributes describe the link: open the target to read its size.
bool TargetIsNonEmptyFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  return ok && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (info.nFileSizeHigh != 0 || info.nFileSizeLow != 0);
}

}  // namespace

bool FolderFiles::IsNonEmptyRegularFile(const std::string& relative) const {
  const std::wstring path = (folder_ / PathFromUtf8(relative)).make_preferred().wstring();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TargetIsNonEmptyFile(path);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
         (data.nFileSizeHigh != 0 || data.nFileSizeLow != 0);
}

}  // namespace quellix::manifest
