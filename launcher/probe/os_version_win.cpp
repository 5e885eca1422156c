#include <windows.h>

#include <optional>

#include "launcher/probe/os_version.h"

namespace quellix {

std::string GetOsVersionText() {
  // RtlGetVersion reports the real version, unlike GetVersionEx, which a missing manifest entry
  // caps at Windows 8. ntdll is always loaded: no LoadLibrary.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return WindowsVersionText(std::nullopt);
  const auto rtl_get_version = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
  if (rtl_get_version == nullptr) return WindowsVersionText(std::nullopt);
  OSVERSIONINFOW info{};
  static_assert(sizeof(OSVERSIONINFOW) == 276, "the basic version record");
  info.dwOSVersionInfoSize = sizeof info;
  if (rtl_get_version(&info) != 0) return WindowsVersionText(std::nullopt);
  return WindowsVersionText(
      WindowsVersion{info.dwMajorVersion, info.dwMinorVersion, info.dwBuildNumber});
}

}  // namespace quellix
