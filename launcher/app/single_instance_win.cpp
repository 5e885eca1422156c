#include <windows.h>

#include "common/text/wide.h"
#include "launcher/app/main_window.h"
#include "launcher/app/single_instance.h"

namespace quellix {
namespace {

// The mutex lives in the machine-wide name space: a launcher of another signed-in user defers to
// the first one as well.
std::wstring GlobalName(const std::string& name) { return L"Global\\" + WideFromUtf8(name); }

// The first instance's window, restored if minimised and brought to the front. It may not exist
// yet (the first one is still starting): then nothing is shown.
void RaiseFirstWindow() {
  HWND window =
      FindWindowW(WideFromUtf8(kWindowClassName).c_str(), WideFromUtf8(kWindowTitle).c_str());
  if (window == nullptr) return;
  // Asynchronous: the window's thread may not answer (a hung launcher), and this process must not
  // wait for it.
  ShowWindowAsync(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace

SingleInstance::SingleInstance(std::string name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (mutex_ == nullptr) return;
  ReleaseMutex(static_cast<HANDLE>(mutex_));
  CloseHandle(static_cast<HANDLE>(mutex_));
}

InstanceRole SingleInstance::Acquire() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, GlobalName(name_).c_str());
  if (mutex == nullptr) return InstanceRole::kUnlocked;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    RaiseFirstWindow();
    CloseHandle(mutex);
    return InstanceRole::kSecond;
  }
  mutex_ = mutex;
  return InstanceRole::kFirst;
}

bool SingleInstance::TakeWakeRequests() {
  // The second instance raises the window itself; no request travels to this one.
  return false;
}

}  // namespace quellix
