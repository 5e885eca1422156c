// The UI queue's messages as Windows window messages: WM_BRIDGE_MESSAGE (WM_APP + 1) carries a
// zero-terminated UTF-16 string from the COM task allocator in wParam and the kind in lParam. The
// string belongs to the message: the poster frees it only when the post failed, otherwise the
// receiving window procedure frees it on every path.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace quellix {

inline constexpr UINT WM_BRIDGE_MESSAGE = WM_APP + 1;

// Posts (never sends) the text with its kind; false when the window refused the post.
bool PostBridgeMessage(HWND window, int kind, std::string_view text);

struct BridgeWindowMessage {
  int kind = 0;
  std::string text;
};

// The receiving side: copies the message's string and frees it. Nothing for a null wParam.
std::optional<BridgeWindowMessage> TakeBridgeMessage(WPARAM wparam, LPARAM lparam);

}  // namespace quellix
