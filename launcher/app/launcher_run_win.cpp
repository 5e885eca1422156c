#include <objbase.h>
#include <windows.h>

#include <cstdio>

#include "launcher/app/interrupted_swap.h"
#include "launcher/app/launcher_components.h"
#include "launcher/app/launcher_run.h"
#include "launcher/app/launcher_run_common.h"
#include "launcher/app/main_loop_queue.h"
#include "launcher/app/main_window.h"
#include "launcher/app/single_instance.h"
#include "launcher/bridge/bridge.h"
#include "launcher/log/debug_stream.h"
#include "launcher/update/update_manager.h"
#include "launcher/webview/web_data_folder.h"
#include "launcher/webview/web_host.h"

namespace quellix {
namespace {

constexpr char kNoDataFolderText[] =
    "Cannot find the temporary-files folder for the launcher's web data.";

// Posted when the update manager has handed over to the launcher installer: the bridge closes the
// window as it would for the page's own request.
constexpr char kCloseCommand[] = "{\"cmd\":\"closeLauncher\"}";

// Per-monitor DPI awareness version 2, before any window exists. Looked up at run time: systems
// before Windows 10 1703 lack the call, and the process then keeps the manifest's awareness.
void DeclarePerMonitorDpiAwareness() {
  using SetAwarenessFunction = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return;
  auto set_awareness = reinterpret_cast<SetAwarenessFunction>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
  if (set_awareness != nullptr) set_awareness(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

}  // namespace

int RunLauncher(const std::vector<std::string>& /*arguments*/, const DevSwitches& switches) {
  SingleInstance instance;
  if (instance.Acquire() == InstanceRole::kSecond) return 0;

  PrepareInstallAtStartUp();
  ApplyDevSwitches(switches,
                   [](const std::string& line) { WriteDebugStream("[Launcher Host] " + line); });
  DeclarePerMonitorDpiAwareness();

  MainWindow window;
  if (!window.Create([] { PostQuitMessage(0); })) return -1;

  WebHost web_host;
  LauncherComponents components;
  Bridge bridge(window, web_host, components);
  MainLoopQueue& queue = ProcessQueue();
  queue.SetHandler(
      [&bridge](int kind, std::string text) { bridge.HandleMessage(kind, std::move(text)); });
  MainWindowEvents window_events;
  window_events.bridge_message = [&queue](int kind, std::string text) {
    queue.Deliver(kind, std::move(text));
  };
  window_events.moved = [&web_host] { web_host.WindowMoved(); };
  window_events.resized = [&web_host] { web_host.WindowResized(); };
  // Workers may still post while the window goes; from here on their texts wait in the queue
  // (which outlives the window) instead of going to a window that can no longer take them.
  window_events.destroying = [&queue] { queue.AttachWindow({}); };
  window.SetEvents(std::move(window_events));
  queue.AttachWindow(window.native());
  SetUiQueue(&queue);
  UpdateManager::GetInstance().SetCloseRequestHandler(
      [] { PostToUi(BRIDGE_FROM_PAGE, kCloseCommand); });

  window.Show();

  // WebView2 lives in a single-threaded apartment on the UI thread; the apartment stays until the
  // process ends, like the WebView2 objects in it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

  const std::filesystem::path data_folder = WebDataFolder();
  if (data_folder.empty()) {
    window.ShowErrorBox(kNoDataFolderText);
    return -1;
  }
  WebHostOptions options;
  options.data_folder = data_folder;
  options.automation = switches.automation;
  WebHostEvents events;
  events.failed = [&window](const std::string& error) { window.ShowErrorBox(error); };
  if (switches.report_load) {
    events.load_finished = [] {
      std::printf("page loaded\n");
      std::fflush(stdout);
    };
  }
  if (const Status started = web_host.Start(window.native(), options, std::move(events));
      !started) {
    window.ShowErrorBox(started.message());
  }

  MSG message{};
  int exit_code = 0;
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      exit_code = static_cast<int>(message.wParam);
      break;
    }
    if (got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // From here on messages find no window: their posts fail and the texts go with them.
  queue.SetHandler({});
  return exit_code;
}

}  // namespace quellix
