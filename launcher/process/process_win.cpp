/*
 * Starts and waits for processes on Windows. SpawnProcess passes the program both as the
 * application name and as the first entry of a command line quoted by BuildCommandLine, then
 * closes the returned handles and keeps only the process id. WaitForProcess reopens the process by
 * that id, waits on its handle, and reads the exit code once it has ended.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "common/text/wide.h"
#include "launcher/process/command_line_quote.h"
#include "launcher/process/process.h"

namespace quellix {

SpawnResult SpawnProcess(const SpawnRequest& request) {
  SpawnResult result;
  // Naming the application keeps CreateProcessW from searching for the program.
  const std::wstring application = request.program.wstring();
  // CreateProcessW may write into the command line buffer: it must be a modifiable copy.
  std::wstring command_line =
      WideFromUtf8(BuildCommandLine(PathToUtf8(request.program), request.arguments));
  const std::wstring directory = request.working_directory.wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &process)) {
    result.error_code = static_cast<int>(GetLastError());
    return result;
  }
  // Both handles are closed at once; waiting later reopens the process by id.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.started = true;
  result.pid = process.dwProcessId;
  return result;
}

WaitResult WaitForProcess(ProcessId pid, std::chrono::milliseconds timeout) {
  WaitResult result;
  if (pid <= 0) {
    result.outcome = WaitOutcome::kNoSuchProcess;
    return result;
  }
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    // OpenProcess reports ERROR_INVALID_PARAMETER for an id with no process; any other error is
    // kFailed.
    result.outcome = GetLastError() == ERROR_INVALID_PARAMETER ? WaitOutcome::kNoSuchProcess
                                                               : WaitOutcome::kFailed;
    return result;
  }
  const DWORD wait_ms = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
  const DWORD waited = WaitForSingleObject(process, wait_ms);
  if (waited == WAIT_OBJECT_0) {
    result.outcome = WaitOutcome::kExited;
    DWORD code = 0;
    // If the exit code cannot be read, exit_code stays -1.
    if (GetExitCodeProcess(process, &code)) result.exit_code = static_cast<int>(code);
  } else if (waited == WAIT_TIMEOUT) {
    result.outcome = WaitOutcome::kTimedOut;
  }
  CloseHandle(process);
  return result;
}

std::string SystemErrorMessage(int error_code) {
  // system_category maps the GetLastError numbers that SpawnProcess stores.
  return std::error_code(error_code, std::system_category()).message();
}

bool MakeExecutable(const std::filesystem::path& /*program*/, std::string& /*error*/) {
  return true;  // Windows has no execute permission bit.
}

}  // namespace quellix
