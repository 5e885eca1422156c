/*
 * Runs the launcher on GTK. After the single-instance check it repairs the install, applies the
 * developer switches, opens the window and wires the bridge to the process queue. Worker posts and
 * the update manager's close request then reach the bridge through that queue. A second instance's
 * wake requests arrive on a file descriptor that the GLib loop watches. The web view starts in the
 * window and gtk_main runs until the window's quit callback. Then the queue handler and the wake
 * watch are dropped.
 */
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "launcher/app/interrupted_swap.h"
#include "launcher/app/launcher_components.h"
#include "launcher/app/launcher_run.h"
#include "launcher/app/launcher_run_common.h"
#include "launcher/app/main_loop_queue.h"
#include "launcher/app/main_window.h"
#include "launcher/app/single_instance.h"
#include "launcher/bridge/bridge.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/update/update_manager.h"
#include "launcher/webview/web_data_folder.h"
#include "launcher/webview/web_host.h"
#include "resources/embedded_page.h"

namespace quellix {
namespace {

constexpr char kNoDataFolderText[] =
    "Cannot find a folder for the launcher's web data (neither XDG_CACHE_HOME nor HOME is set).";

// Posted when the update manager has handed over to the launcher installer: the bridge closes the
// window as it would for the page's own request.
constexpr char kCloseCommand[] = "{\"cmd\":\"closeLauncher\"}";

// Points at RunLauncher's locals and is handed to the fd watch as its data.
struct WakeContext {
  SingleInstance* instance;
  MainWindow* window;
};

gboolean OnWakeRequest(gint, GIOCondition, gpointer data) {
  auto* wake = static_cast<WakeContext*>(data);
  // G_SOURCE_CONTINUE keeps the watch for later requests. The window is raised only when requests
  // were pending.
  if (wake->instance->TakeWakeRequests()) wake->window->ShowAndRaise();
  return G_SOURCE_CONTINUE;
}

}  // namespace

int RunLauncher(const std::vector<std::string>& /*arguments*/, const DevSwitches& switches) {
  SingleInstance instance;
  if (instance.Acquire() == InstanceRole::kSecond) return 0;

  // Runs before the window and the web view touch the install folders.
  PrepareInstallAtStartUp();
  ApplyDevSwitches(switches, [](const std::string& line) { std::fputs(line.c_str(), stderr); });

  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "Cannot open the display.\n");
    return -1;
  }

  MainWindow window;
  if (!window.Create([] { gtk_main_quit(); })) return -1;

  WebHost web_host;
  LauncherComponents components;
  Bridge bridge(window, web_host, components);
  MainLoopQueue& queue = ProcessQueue();
  // The handler captures the bridge by reference, which is why the handler is emptied after
  // gtk_main.
  queue.SetHandler(
      [&bridge](int kind, std::string text) { bridge.HandleMessage(kind, std::move(text)); });
  SetUiQueue(&queue);
  UpdateManager::GetInstance().SetCloseRequestHandler(
      [] { PostToUi(BRIDGE_FROM_PAGE, kCloseCommand); });

  WakeContext wake{&instance, &window};
  guint wake_source = 0;
  if (instance.WakeFd() >= 0) {
    wake_source = g_unix_fd_add(instance.WakeFd(), G_IO_IN, OnWakeRequest, &wake);
  }

  window.Show();

  const std::filesystem::path data_folder = WebDataFolder();
  if (data_folder.empty()) {
    window.ShowErrorBox(kNoDataFolderText);
    return -1;
  }
  // The folder holds the sign-in token: owner-only before the web view writes into it.
  if (const Status prepared = PrepareWebDataFolder(data_folder); !prepared) {
    LogHost("[WebHost] Web data folder not restricted to its owner: " + prepared.message());
  }
  WebHostOptions options;
  options.data_folder = data_folder;
  options.page = EmbeddedPageHtml();
  options.automation = switches.automation;
  WebHostEvents events;
  events.close_requested = [&window] { window.Destroy(); };
  // The line is flushed at once so a process reading stdout sees it without waiting for exit.
  if (switches.report_load) {
    events.load_finished = [] {
      std::printf("page loaded\n");
      std::fflush(stdout);
    };
  }
  // A failed start shows an error box, but the loop still runs, so the window stays until it is
  // closed.
  if (const Status started = web_host.Start(window.native(), options, std::move(events)); started) {
    window.WatchPointer(web_host.view());
  } else {
    window.ShowErrorBox(started.message());
  }

  gtk_main();

  // From here on messages find no window: they wait in the queue and go with the process.
  queue.SetHandler({});
  if (wake_source != 0) g_source_remove(wake_source);
  return 0;
}

}  // namespace quellix
