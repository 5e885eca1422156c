/*
 * Fills the fingerprint fields on Windows: the computer name, the root of the Windows folder's
 * drive, that drive's volume serial, and the native processor type and architecture.
 */
#include <windows.h>

#include <string>

#include "common/text/wide.h"
#include "launcher/probe/system_facts.h"

namespace quellix {

FingerprintFields ReadFingerprintFields() {
  FingerprintFields fields;
  WCHAR name[16] = {};
  // On success GetComputerNameW sets name_size to the length without the terminator, and a failed
  // call leaves computer_name unset.
  DWORD name_size = 16;
  if (GetComputerNameW(name, &name_size)) {
    fields.computer_name = Utf8FromWide(std::wstring_view(name, name_size));
  }

  // The root of the Windows folder's drive ("C:\"), drive C when the folder cannot be read.
  WCHAR windows_folder[MAX_PATH] = {};
  std::wstring root = L"C:\\";
  // Only the drive letter and colon are kept, so "C:\Windows" gives "C:\".
  if (GetWindowsDirectoryW(windows_folder, MAX_PATH) >= 2 && windows_folder[1] == L':') {
    root = std::wstring(windows_folder, 2) + L"\\";
  }
  fields.system_root = Utf8FromWide(root);

  DWORD serial = 0;
  // A failed call leaves serial at 0.
  GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0);
  fields.volume_serial = serial;

  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  fields.processor_type = system.dwProcessorType;
  fields.processor_architecture = system.wProcessorArchitecture;
  return fields;
}

}  // namespace quellix
