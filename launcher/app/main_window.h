// Platform seam: the launcher's one top-level window. Borderless, 1200 x 720 logical pixels,
// titled "Quellix Launcher", centred on the primary monitor's work area. GTK 3 on Linux.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "launcher/bridge/host_ports.h"
#include "launcher/webview/native_handle.h"

namespace quellix {

inline constexpr char kWindowTitle[] = "Quellix Launcher";
// The window class, by which (with the title) a second launcher finds the first one's window.
inline constexpr char kWindowClassName[] = "QuellixLauncherClass";

#ifdef _WIN32
// What the window procedure hands on: the UI queue's messages (WM_BRIDGE_MESSAGE), and moves and
// size changes that the web view must follow.
struct MainWindowEvents {
  std::function<void(int kind, std::string text)> bridge_message;
  std::function<void()> moved;
  std::function<void()> resized;
  // Runs first when the window is being destroyed, before the texts still queued for it are
  // freed: whoever posts to the window must stop here, or a post in between would be lost with
  // its text.
  std::function<void()> destroying;
};
#endif

class MainWindow : public IMainWindow {
 public:
  MainWindow() = default;
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window (not yet shown); `destroyed` runs once when the window goes away.
  bool Create(std::function<void()> destroyed);
  // The toolkit's window (empty before Create and after the window is destroyed).
  NativeHandle native() const { return window_; }

  // Remembers the view's button presses, from which a drag starts.
  void WatchPointer(NativeHandle view);
  // First show, as the process was started.
  void Show();

#ifdef _WIN32
  // Set before the message loop runs.
  void SetEvents(MainWindowEvents events) { events_ = std::move(events); }
#endif

  void ShowAndRaise() override;
  void Hide() override;
  void Minimize() override;
  void Destroy() override;
  void StartDrag() override;
  void ShowErrorBox(const std::string& text) override;

 private:
  // The backend's signal handlers.
  friend struct MainWindowSignals;

  NativeHandle window_;
  NativeHandle last_press_;  // a copy of the last button press event
  std::function<void()> destroyed_;
#ifdef _WIN32
  MainWindowEvents events_;
#endif
};

}  // namespace quellix
