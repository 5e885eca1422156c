#include <windows.h>

#include "common/text/wide.h"
#include "launcher/app/bridge_window_message_win.h"
#include "launcher/app/main_window.h"
#include "launcher/app/window_placement.h"

namespace quellix {
namespace {

constexpr int kIconGroupId = 101;

HWND Window(NativeHandle handle) { return static_cast<HWND>(handle.value); }

// Per-monitor placement: the monitor holding the screen's origin (else the primary one), its
// effective DPI and work area.
using GetDpiForMonitorFunction = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI

WindowRect PlacementOnPrimaryMonitor() {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  UINT dpi_x = kDefaultDpi;
  UINT dpi_y = kDefaultDpi;
  // shcore is looked up at run time, so the program still starts where it is missing.
  if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
    auto get_dpi = reinterpret_cast<GetDpiForMonitorFunction>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0;
    UINT y = 0;
    if (get_dpi != nullptr && SUCCEEDED(get_dpi(monitor, kEffectiveDpi, &x, &y))) {
      dpi_x = x;
      dpi_y = y;
    }
  }
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  WindowRect work{0, 0, kWindowWidth, kWindowHeight};
  if (GetMonitorInfoW(monitor, &info)) {
    work = {info.rcWork.left, info.rcWork.top, info.rcWork.right - info.rcWork.left,
            info.rcWork.bottom - info.rcWork.top};
  }
  return PlaceMainWindow(work, static_cast<int>(dpi_x), static_cast<int>(dpi_y));
}

// The window's DPI, looked up in user32 at each call (older systems lack GetDpiForWindow).
int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto get_dpi = user32 == nullptr
                     ? nullptr
                     : reinterpret_cast<GetDpiForWindowFunction>(
                           reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  return get_dpi != nullptr ? static_cast<int>(get_dpi(window)) : 0;
}

}  // namespace

struct MainWindowSignals {
  static LRESULT CALLBACK Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* window = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (window == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);

    switch (message) {
      case WM_DESTROY: {
        if (window->events_.destroying) window->events_.destroying();
        // Texts still waiting for this window have no receiver any more: freed here, since the
        // system drops (or never delivers) what is posted to a window that is gone.
        MSG waiting;
        while (PeekMessageW(&waiting, hwnd, WM_BRIDGE_MESSAGE, WM_BRIDGE_MESSAGE, PM_REMOVE)) {
          TakeBridgeMessage(waiting.wParam, waiting.lParam);
        }
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        window->window_ = {};
        if (window->destroyed_) window->destroyed_();
        return 0;
      }
      case WM_MOVE:
      case WM_WINDOWPOSCHANGED:
        // Not handed to the default procedure: the view follows from here.
        if (window->events_.moved) window->events_.moved();
        return 0;
      case WM_SIZE:
        if (wparam != SIZE_MINIMIZED && window->events_.resized) window->events_.resized();
        return 0;
      case WM_NCHITTEST: {
        POINT point{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ScreenToClient(hwnd, &point);
        return HitTestCaption(point.y, WindowDpi(hwnd)) == WindowArea::kCaption ? HTCAPTION
                                                                                : HTCLIENT;
      }
      case WM_DPICHANGED: {
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_BRIDGE_MESSAGE:
        // The string is freed here on every path; without a receiver the message is lost.
        if (auto taken = TakeBridgeMessage(wparam, lparam)) {
          if (window->events_.bridge_message) {
            window->events_.bridge_message(taken->kind, std::move(taken->text));
          }
        }
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }
};

MainWindow::~MainWindow() {
  // The procedure must not reach this object once it is gone.
  if (window_) SetWindowLongPtrW(Window(window_), GWLP_USERDATA, 0);
}

bool MainWindow::Create(std::function<void()> destroyed) {
  destroyed_ = std::move(destroyed);
  HINSTANCE instance = GetModuleHandleW(nullptr);
  const std::wstring class_name = WideFromUtf8(kWindowClassName);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.style = CS_HREDRAW | CS_VREDRAW;
  window_class.lpfnWndProc = MainWindowSignals::Handle;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconGroupId));
  window_class.hIconSm = window_class.hIcon;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = class_name.c_str();
  if (RegisterClassExW(&window_class) == 0) return false;

  const WindowRect rect = PlacementOnPrimaryMonitor();
  HWND hwnd =
      CreateWindowExW(WS_EX_APPWINDOW, class_name.c_str(), WideFromUtf8(kWindowTitle).c_str(),
                      WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, rect.x, rect.y, rect.width,
                      rect.height, nullptr, nullptr, instance, this);
  if (hwnd == nullptr) return false;
  window_ = NativeHandle{hwnd};
  return true;
}

void MainWindow::WatchPointer(NativeHandle) {
  // The drag starts from the caption hit test and the "startDrag" command; nothing to watch.
}

void MainWindow::Show() {
  if (!window_) return;
  // The first show takes the show command the process was started with.
  ShowWindow(Window(window_), SW_SHOWDEFAULT);
  UpdateWindow(Window(window_));
}

void MainWindow::ShowAndRaise() {
  if (!window_) return;
  ShowWindow(Window(window_), SW_SHOWNORMAL);
  SetForegroundWindow(Window(window_));
}

void MainWindow::Hide() {
  if (window_) ShowWindow(Window(window_), SW_HIDE);
}

void MainWindow::Minimize() {
  if (window_) ShowWindow(Window(window_), SW_SHOWMINIMIZED);
}

void MainWindow::Destroy() {
  // WM_DESTROY clears window_, so a second request finds nothing to destroy.
  if (window_) DestroyWindow(Window(window_));
}

void MainWindow::StartDrag() {
  if (!window_) return;
  // The system's move loop follows the mouse until the button is released.
  ReleaseCapture();
  SendMessageW(Window(window_), WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void MainWindow::ShowErrorBox(const std::string& text) {
  MessageBoxW(window_ ? Window(window_) : nullptr, WideFromUtf8(text).c_str(), L"Error",
              MB_OK | MB_ICONERROR);
}

}  // namespace quellix
