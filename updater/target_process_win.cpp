/*
 * Opens a process by pid for waiting and wraps the handle in a TargetProcess that polls it without
 * blocking and closes the handle when it is destroyed.
 */
#include <windows.h>

#include "updater/target_process.h"

namespace quellix::updater {
namespace {

class HandleTargetProcess final : public TargetProcess {
 public:
  explicit HandleTargetProcess(HANDLE process) : process_(process) {}
  ~HandleTargetProcess() override { CloseHandle(process_); }
  HandleTargetProcess(const HandleTargetProcess&) = delete;
  HandleTargetProcess& operator=(const HandleTargetProcess&) = delete;

  // A zero timeout makes this a poll. Any result other than WAIT_TIMEOUT counts as exited,
  // including a failed wait.
  bool HasExited() override { return WaitForSingleObject(process_, 0) != WAIT_TIMEOUT; }

 private:
  HANDLE process_;
};

}  // namespace

std::unique_ptr<TargetProcess> OpenTargetProcess(int32_t pid) {
  if (pid <= 0) return nullptr;
  // SYNCHRONIZE only, not inheritable: all the updater does with it is wait.
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return nullptr;
  return std::make_unique<HandleTargetProcess>(process);
}

}  // namespace quellix::updater
