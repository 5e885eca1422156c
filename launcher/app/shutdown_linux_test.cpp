// Closing the window with messages still queued behind the close: the real window, web view,
// bridge and UI queue under an X server of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <thread>

#include "launcher/app/launcher_components.h"
#include "launcher/app/main_loop_queue.h"
#include "launcher/app/main_window.h"
#include "launcher/bridge/bridge.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/webview/web_host.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

namespace quellix {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(ShutdownTest, MessagesQueuedBehindCloseNeverTouchTheView) {
  testing::XServer x_server;
  ASSERT_TRUE(x_server.Start());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  testing::TempInstall install;

  MainWindow window;
  bool destroyed = false;
  ASSERT_TRUE(window.Create([&destroyed] { destroyed = true; }));
  WebHost host;
  WebHostOptions options;
  options.data_folder = install / "web-data";
  options.page = "<!doctype html><title>t</title>";
  const Status started = host.Start(window.native(), options, {});
  ASSERT_TRUE(started) << Describe(started.error());
  window.Show();

  LauncherComponents components;
  Bridge bridge(window, host, components);
  MainLoopQueue queue;
  int handled = 0;
  queue.SetHandler([&](int kind, std::string text) {
    bridge.HandleMessage(kind, std::move(text));
    ++handled;
  });
  // What a download, the page and an engine exit leave behind a close, in one turn of the loop.
  queue.Post(BRIDGE_FROM_PAGE, R"({"cmd":"closeLauncher"})");
  queue.Post(BRIDGE_TO_PAGE, BuildProgressMessage(40, 2.5, 10, "downloading"));
  queue.Post(BRIDGE_FROM_PAGE, R"({"cmd":"startEnvironmentCheck"})");
  queue.Post(BRIDGE_TO_PAGE_AND_SHOW, BuildEngineExitedMessage());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (handled < 4 && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::yield();
  }
  ASSERT_EQ(handled, 4);
  queue.SetHandler({});

  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(host.IsReady());
  const std::string log = testing::ReadFile(install / kDiagnosticLogName);
  EXPECT_THAT(log, HasSubstr("[WndProc] WebView2 not ready, message dropped!"));
  EXPECT_THAT(log, Not(HasSubstr("PostWebMessageAsJson failed")));
}

}  // namespace
}  // namespace quellix
