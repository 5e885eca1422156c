// The browser shortcut keys the launcher switches off in its web view (reload, find, print, zoom,
// developer tools, view source): the page is an application, not a document to browse. Keys are
// described in the launcher's own terms; each backend maps its toolkit's key events to them.
#pragma once

namespace quellix {

// Keys that carry no character of their own.
enum class NamedKey {
  kNone,  // the key is described by its character
  kF5,
  kF12,
  kRefresh,  // dedicated browser and multimedia keys
  kReload,
  kZoomIn,
  kZoomOut,
};

struct KeyPress {
  NamedKey named = NamedKey::kNone;
  // The character the key produces, lower case; keypad digits and signs as their characters.
  // 0 for none.
  char32_t character = 0;
  bool control = false;
  bool shift = false;
};

// True when the key press is a browser shortcut the view must not act on.
bool IsBrowserShortcut(const KeyPress& key);

}  // namespace quellix
