#include <windows.h>

#include <string>

#include "updater/program_start.h"

namespace quellix::updater {

std::string_view ExecutableSuffix() { return ".exe"; }

bool StartDetachedProgram(const std::filesystem::path& program, int* error_code) {
  // The path as the application name and no command line: the new launcher gets no arguments.
  const std::wstring application = program.wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    if (error_code != nullptr) *error_code = static_cast<int>(GetLastError());
    return false;
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace quellix::updater
