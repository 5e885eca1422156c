// Starting programs and waiting for processes on Windows: CreateProcessW with a command line that
// CommandLineToArgvW splits back into the same arguments, OpenProcess + WaitForSingleObject.
#include <windows.h>

#include <string>
#include <system_error>

#include "common/process/command_line_quote.h"
#include "common/process/process.h"
#include "common/process/process_testing.h"
#include "common/text/utf.h"
#include "common/text/wide.h"

namespace quellix {
namespace {

Error SpawnError(int code, const std::filesystem::path& program) {
  return SystemError(code, "cannot start " + PathToUtf8(program) + ": " + SystemErrorMessage(code));
}

HANDLE AsHandle(int64_t handle) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)); }

int64_t FromHandle(HANDLE handle) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(handle));
}

Result<ProcessId> CreateChild(const std::filesystem::path& application,
                              std::string_view program_name, const SpawnRequest& request) {
  const std::wstring application_text = application.wstring();
  // CreateProcessW may write into the command line buffer: it must be a modifiable copy.
  std::wstring command_line = WideFromUtf8(BuildCommandLine(program_name, request.arguments));
  const std::wstring directory = request.working_directory.wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application_text.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, directory.empty() ? nullptr : directory.c_str(), &startup,
                      &process)) {
    return SpawnError(static_cast<int>(GetLastError()), application);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ProcessId{process.dwProcessId};
}

class HandleProcessWatch final : public ProcessWatch {
 public:
  explicit HandleProcessWatch(HANDLE process) : process_(process) {}
  ~HandleProcessWatch() override { CloseHandle(process_); }
  HandleProcessWatch(const HandleProcessWatch&) = delete;
  HandleProcessWatch& operator=(const HandleProcessWatch&) = delete;

  bool HasExited() override { return WaitForSingleObject(process_, 0) != WAIT_TIMEOUT; }

 private:
  HANDLE process_;
};

}  // namespace

std::string_view ExecutableSuffix() { return ".exe"; }

// Waits here go through process handles, never pidfd: the switch has nothing to change.
void SetPidfdOpenFailureForTesting(int /*error*/) {}

Result<ProcessId> SpawnProcess(const SpawnRequest& request) {
  return CreateChild(request.program, PathToUtf8(request.program), request);
}

Result<ProcessId> SpawnProcess(const ProgramFile& file, const SpawnRequest& request) {
  // Windows cannot start a process from a handle. The open handle shares neither writing nor
  // deleting, so until it is closed nobody can change, replace or rename the file: the path still
  // names the bytes that were checked when CreateProcessW opens it.
  if (file.handle() == -1) return SpawnError(ERROR_INVALID_HANDLE, file.path());
  const std::string program_name =
      request.program.empty() ? PathToUtf8(file.path()) : PathToUtf8(request.program);
  return CreateChild(file.path(), program_name, request);
}

Status StartDetachedProgram(const std::filesystem::path& program) {
  // The path as the application name and no command line: the program gets no arguments. A
  // Windows process outlives its parent anyway; no handle of ours is inherited.
  const std::wstring application = program.wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(application.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return SpawnError(static_cast<int>(GetLastError()), program);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return Status::Ok();
}

WaitResult WaitForProcess(ProcessId pid, std::chrono::milliseconds timeout, IClock& /*clock*/) {
  // The process handle tells of the end itself: no polling, so the clock is not needed here.
  WaitResult result;
  if (pid <= 0 || pid > static_cast<ProcessId>(MAXDWORD)) {
    result.outcome = WaitOutcome::kNoSuchProcess;
    return result;
  }
  HANDLE process =
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) {
    result.outcome = GetLastError() == ERROR_INVALID_PARAMETER ? WaitOutcome::kNoSuchProcess
                                                               : WaitOutcome::kFailed;
    return result;
  }
  const DWORD wait_ms = timeout.count() < 0 ? INFINITE : static_cast<DWORD>(timeout.count());
  const DWORD waited = WaitForSingleObject(process, wait_ms);
  if (waited == WAIT_OBJECT_0) {
    result.outcome = WaitOutcome::kExited;
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) result.exit_code = static_cast<int>(code);
  } else if (waited == WAIT_TIMEOUT) {
    result.outcome = WaitOutcome::kTimedOut;
  }
  CloseHandle(process);
  return result;
}

std::unique_ptr<ProcessWatch> WatchProcess(ProcessId pid) {
  if (pid <= 0 || pid > static_cast<ProcessId>(MAXDWORD)) return nullptr;
  // SYNCHRONIZE only, not inheritable: all a watcher does with it is wait.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return nullptr;
  return std::make_unique<HandleProcessWatch>(process);
}

ProgramFile::ProgramFile(std::filesystem::path path, int64_t handle)
    : path_(std::move(path)), handle_(handle) {}

ProgramFile::~ProgramFile() {
  if (handle_ != -1) CloseHandle(AsHandle(handle_));
}

ProgramFile::ProgramFile(ProgramFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(other.handle_) {
  other.handle_ = -1;
}

ProgramFile& ProgramFile::operator=(ProgramFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) CloseHandle(AsHandle(handle_));
    path_ = std::move(other.path_);
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

Result<ProgramFile> OpenProgramFile(const std::filesystem::path& path) {
  // Read sharing only: the file cannot be written, deleted or renamed while it is held. The
  // reparse point itself is opened, so a link in the last place is seen and refused.
  HANDLE handle =
      CreateFileW(path.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const int error = static_cast<int>(GetLastError());
    return SystemError(error, "cannot open " + PathToUtf8(path) + ": " + SystemErrorMessage(error));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(handle);
    return SystemError(ERROR_ACCESS_DENIED, PathToUtf8(path) + " is not a regular file");
  }
  return ProgramFile(path, FromHandle(handle));
}

Result<size_t> ReadProgramFile(ProgramFile& file, char* buffer, size_t size) {
  const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  DWORD got = 0;
  if (!ReadFile(AsHandle(file.handle()), buffer, wanted, &got, nullptr)) {
    const int error = static_cast<int>(GetLastError());
    return SystemError(error,
                       "cannot read " + PathToUtf8(file.path()) + ": " + SystemErrorMessage(error));
  }
  return static_cast<size_t>(got);
}

// Windows has no execute permission bit.
Status MakeExecutable(const std::filesystem::path& /*program*/) { return Status::Ok(); }
Status MakeExecutable(ProgramFile& /*file*/) { return Status::Ok(); }

std::string SystemErrorMessage(int error_code) {
  return std::error_code(error_code, std::system_category()).message();
}

}  // namespace quellix
