// The main window on an X server of the test's own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "launcher/app/main_window.h"
#include "tests/support/x_server.h"

namespace quellix {
namespace {

void RecordMessage(const gchar*, GLogLevelFlags, const gchar* message, gpointer user_data) {
  static_cast<std::vector<std::string>*>(user_data)->push_back(message);
}

// A close request handled by the modal error box's own loop takes the window and the box with it:
// the box's call returns without touching the box again.
TEST(MainWindowTest, WindowClosedWhileItsErrorBoxIsUp) {
  testing::XServer x_server;
  ASSERT_TRUE(x_server.Start());
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  std::vector<std::string> criticals;
  const guint handler = g_log_set_handler(
      "Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING), RecordMessage,
      &criticals);

  MainWindow window;
  bool destroyed = false;
  ASSERT_TRUE(window.Create([&destroyed] { destroyed = true; }));
  window.Show();
  g_timeout_add(
      200,
      [](gpointer data) -> gboolean {
        static_cast<MainWindow*>(data)->Destroy();
        return G_SOURCE_REMOVE;
      },
      &window);
  window.ShowErrorBox("The engine could not be started.");

  g_log_remove_handler("Gtk", handler);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(criticals.empty()) << criticals.front();
}

}  // namespace
}  // namespace quellix
