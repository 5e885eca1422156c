// The main window on an X server of the test's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "launcher/app/main_window.h"
#include "tests/support/x_server.h"

namespace quellix {
namespace {

void RecordMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer user_data) {
  static_cast<std::vector<std::string>*>(user_data)->push_back(message);
}

// The scenario in a child process of its own: GTK keeps its first display for the life of the
// process, and this test's X server goes when the test ends. The child's exit code tells what it
// saw: 0 all well, 2 the window was not destroyed, 3 GTK complained.
int CloseWhileTheErrorBoxIsUp() {
  testing::XServer x_server;
  if (!x_server.Start() || !gtk_init_check(nullptr, nullptr)) return 1;
  std::vector<std::string> criticals;
  g_log_set_handler("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
                    RecordMessage, &criticals);
  MainWindow window;
  bool destroyed = false;
  if (!window.Create([&destroyed] { destroyed = true; })) return 1;
  window.Show();
  g_timeout_add(
      200,
      [](gpointer data) -> gboolean {
        static_cast<MainWindow*>(data)->Destroy();
        return G_SOURCE_REMOVE;
      },
      &window);
  window.ShowErrorBox("The engine could not be started.");
  for (const std::string& message : criticals) std::fprintf(stderr, "%s\n", message.c_str());
  if (!destroyed) return 2;
  return criticals.empty() ? 0 : 3;
}

// A close request handled by the modal error box's own loop takes the window and the box with it:
// the box's call returns without touching the box again.
TEST(MainWindowTest, WindowClosedWhileItsErrorBoxIsUp) {
  const pid_t child = fork();
  if (child == 0) _exit(CloseWhileTheErrorBoxIsUp());
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no display, 2: window kept, 3: GTK critical";
}

}  // namespace
}  // namespace quellix
