/*
 * Passes UTF-8 text to a window's message loop as UTF-16. The sender copies the string into COM
 * task memory and puts the pointer in WPARAM. The receiver converts it back and frees it, so each
 * posted copy belongs to whoever handles the message.
 */
#include "launcher/app/bridge_window_message_win.h"

#include <objbase.h>

#include <cstring>

#include "common/text/wide.h"

namespace quellix {

bool PostBridgeMessage(HWND window, int kind, std::string_view text) {
  const std::wstring wide = WideFromUtf8(text);
  // Counts the terminating null so the receiver can read the copy as a C string.
  const size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return false;
  std::memcpy(copy, wide.c_str(), bytes);
  if (!PostMessageW(window, WM_BRIDGE_MESSAGE, reinterpret_cast<WPARAM>(copy),
                    static_cast<LPARAM>(kind))) {
    // Nobody will receive it: the string is still ours.
    CoTaskMemFree(copy);
    return false;
  }
  return true;
}

std::optional<BridgeWindowMessage> TakeBridgeMessage(WPARAM wparam, LPARAM lparam) {
  auto* text = reinterpret_cast<wchar_t*>(wparam);
  if (text == nullptr) return std::nullopt;
  BridgeWindowMessage message;
  message.kind = static_cast<int>(lparam);
  message.text = Utf8FromWide(text);
  // Frees the sender's allocation, so each posted message must be taken exactly once.
  CoTaskMemFree(text);
  return message;
}

}  // namespace quellix
