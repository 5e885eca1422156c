#include <windows.h>

#include "launcher/install/file_identity.h"

namespace quellix {
namespace {

uint64_t Combine(DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; }

// The change time comes from the basic record: the last write time alone can be put back by
// anyone who may write the file (SetFileTime), the change time moves with that too.
bool FromHandle(HANDLE file, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof(basic)))
    return false;
  identity.volume = info.dwVolumeSerialNumber;
  identity.file = Combine(info.nFileIndexHigh, info.nFileIndexLow);
  identity.size = Combine(info.nFileSizeHigh, info.nFileSizeLow);
  identity.modified = static_cast<int64_t>(
      Combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  identity.changed = basic.ChangeTime.QuadPart;
  return true;
}

}  // namespace

bool IdentityOfOpenFile(intptr_t native, FileIdentity& identity) {
  return FromHandle(reinterpret_cast<HANDLE>(native), identity);
}

bool IdentityOfPath(const std::filesystem::path& path, FileIdentity& identity) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool ok = FromHandle(file, identity);
  CloseHandle(file);
  return ok;
}

}  // namespace quellix
