/*
 * Sorts key presses the backends map to KeyPress: every named key other than kNone is a shortcut,
 * characters count only with Control held, and three of them only with Shift too.
 */
#include "launcher/webview/browser_shortcuts.h"

namespace quellix {

bool IsBrowserShortcut(const KeyPress& key) {
  switch (key.named) {
    case NamedKey::kF5:
    case NamedKey::kF12:
    case NamedKey::kRefresh:
    case NamedKey::kReload:
    case NamedKey::kZoomIn:
    case NamedKey::kZoomOut:
      return true;
    case NamedKey::kNone:
      break;
  }
  if (!key.control) return false;
  switch (key.character) {
    case U'r':  // reload
    case U'f':  // find
    case U'g':  // find again
    case U'p':  // print
    case U'u':  // view source
    case U'+':  // zoom
    case U'=':
    case U'-':
    case U'0':
      return true;
    // Without Shift these stay ordinary keys, so Ctrl+C still copies.
    case U'i':  // developer tools
    case U'j':
    case U'c':
      return key.shift;
    default:
      return false;
  }
}

}  // namespace quellix
