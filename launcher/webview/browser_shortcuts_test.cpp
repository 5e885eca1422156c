#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "launcher/webview/web_host.h"

namespace quellix {
namespace {

TEST(IsBrowserShortcutTest, Table) {
  struct Case {
    const char* name;
    unsigned key;
    unsigned state;
    bool swallowed;
  };
  const unsigned ctrl = GDK_CONTROL_MASK;
  const unsigned shift = GDK_SHIFT_MASK;
  const Case cases[] = {
      {"F5 reload", GDK_KEY_F5, 0, true},
      {"Ctrl+R reload", GDK_KEY_r, ctrl, true},
      {"Ctrl+Shift+R reload", GDK_KEY_R, ctrl | shift, true},
      {"Ctrl+F find", GDK_KEY_f, ctrl, true},
      {"Ctrl+P print", GDK_KEY_p, ctrl, true},
      {"Ctrl+plus zoom", GDK_KEY_plus, ctrl, true},
      {"Ctrl+minus zoom", GDK_KEY_minus, ctrl, true},
      {"Ctrl+0 zoom reset", GDK_KEY_0, ctrl, true},
      {"F12 tools", GDK_KEY_F12, 0, true},
      {"Ctrl+Shift+I tools", GDK_KEY_I, ctrl | shift, true},
      {"Ctrl+U source", GDK_KEY_u, ctrl, true},
      {"plain r types", GDK_KEY_r, 0, false},
      {"shift R types", GDK_KEY_R, shift, false},
      {"Ctrl+C copies", GDK_KEY_c, ctrl, false},
      {"Ctrl+V pastes", GDK_KEY_v, ctrl, false},
      {"Ctrl+A selects", GDK_KEY_a, ctrl, false},
      {"Ctrl+I without shift", GDK_KEY_i, ctrl, false},
      {"Enter", GDK_KEY_Return, 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsBrowserShortcut(c.key, c.state), c.swallowed) << c.name;
}

}  // namespace
}  // namespace quellix
