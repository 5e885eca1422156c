#include "launcher/webview/browser_shortcuts.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(IsBrowserShortcutTest, Table) {
  struct Case {
    const char* name;
    KeyPress key;
    bool swallowed;
  };
  // The helpers build KeyPress values in field order (named, character, control, shift), so each
  // row states only the key and its modifiers.
  auto named = [](NamedKey key) { return KeyPress{key, 0, false, false}; };
  auto ctrl = [](char32_t c) { return KeyPress{NamedKey::kNone, c, true, false}; };
  auto ctrl_shift = [](char32_t c) { return KeyPress{NamedKey::kNone, c, true, true}; };
  auto plain = [](char32_t c) { return KeyPress{NamedKey::kNone, c, false, false}; };
  // Ctrl+Shift+R is swallowed because an added Shift does not matter for the Control letters,
  // while Ctrl+Shift+V is not, since 'v' is in neither list. A default KeyPress has kNone and no
  // Control, so it fails the Control test.
  const Case cases[] = {
      {"F5 reload", named(NamedKey::kF5), true},
      {"F12 tools", named(NamedKey::kF12), true},
      {"Refresh key", named(NamedKey::kRefresh), true},
      {"Reload key", named(NamedKey::kReload), true},
      {"zoom in key", named(NamedKey::kZoomIn), true},
      {"zoom out key", named(NamedKey::kZoomOut), true},
      {"Ctrl+R reload", ctrl(U'r'), true},
      {"Ctrl+Shift+R reload", ctrl_shift(U'r'), true},
      {"Ctrl+F find", ctrl(U'f'), true},
      {"Ctrl+G find again", ctrl(U'g'), true},
      {"Ctrl+P print", ctrl(U'p'), true},
      {"Ctrl+plus zoom", ctrl(U'+'), true},
      {"Ctrl+equal zoom", ctrl(U'='), true},
      {"Ctrl+minus zoom", ctrl(U'-'), true},
      {"Ctrl+0 zoom reset", ctrl(U'0'), true},
      {"Ctrl+Shift+I tools", ctrl_shift(U'i'), true},
      {"Ctrl+Shift+J console", ctrl_shift(U'j'), true},
      {"Ctrl+Shift+C inspect", ctrl_shift(U'c'), true},
      {"Ctrl+U source", ctrl(U'u'), true},
      {"plain r types", plain(U'r'), false},
      {"shift R types", KeyPress{NamedKey::kNone, U'r', false, true}, false},
      {"plain 0 types", plain(U'0'), false},
      {"Ctrl+C copies", ctrl(U'c'), false},
      {"Ctrl+V pastes", ctrl(U'v'), false},
      {"Ctrl+A selects", ctrl(U'a'), false},
      {"Ctrl+I without shift", ctrl(U'i'), false},
      {"Ctrl+Shift+V pastes plain", ctrl_shift(U'v'), false},
      {"Enter", plain(U'\r'), false},
      {"no character", KeyPress{}, false},
  };
  // The row name goes into the failure message so a failing key can be identified.
  for (const auto& c : cases) EXPECT_EQ(IsBrowserShortcut(c.key), c.swallowed) << c.name;
}

}  // namespace
}  // namespace quellix
