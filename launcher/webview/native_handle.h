// A toolkit object handed between the launcher's portable parts without naming its type: the
// window and the web view widget on Linux (GtkWidget), the window handle (HWND) and the view
// (ICoreWebView2) on Windows. Only the platform backends look inside.
#pragma once

namespace quellix {

struct NativeHandle {
  void* value = nullptr;

  explicit operator bool() const { return value != nullptr; }
};

}  // namespace quellix
