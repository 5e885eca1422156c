// Platform seam: the web host. Shows the embedded page in a web view that fills the main window,
// serves it under the launcher's own secure origin, turns string messages from the page into UI
// queue messages (kind BRIDGE_FROM_PAGE) and hands JSON to the page. WebKitGTK on Linux, WebView2
// on Windows. Every call happens on the UI thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "launcher/bridge/host_ports.h"

struct _GtkWidget;

namespace quellix {

// The page's origin (a scheme of the launcher's own, not an Internet host) and its start page.
inline constexpr char kPageScheme[] = "quellix-app";
inline constexpr char kPageOrigin[] = "quellix-app://launcher";
inline constexpr char kStartPage[] = "quellix-app://launcher/index.html";

// Failure texts shown in the "Error" message box.
inline constexpr char kEnvironmentCallFailed[] = "CreateCoreWebView2EnvironmentWithOptions failed";
inline constexpr char kEnvironmentFailed[] = "Failed to create WebView2 environment";
inline constexpr char kControllerFailed[] = "Failed to create WebView2 controller";

struct WebHostOptions {
  std::filesystem::path data_folder;  // per-user web data (localStorage, cache)
  std::string_view page;              // the document served for every path of the origin
  bool automation = false;            // let WebKit's WebDriver drive the view
};

struct WebHostEvents {
  std::function<void()> load_finished;    // the start page finished loading
  std::function<void()> close_requested;  // an automation session ended
};

class WebHost : public IWebHost {
 public:
  WebHost() = default;
  ~WebHost() override = default;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Creates the web view inside `window` and starts loading the start page. On failure returns
  // false with one of the failure texts above; the window then stays empty.
  bool Start(_GtkWidget* window, const WebHostOptions& options, WebHostEvents events,
             std::string& error);

  // The web view widget (null before Start succeeded).
  _GtkWidget* view() const { return view_; }

  bool IsReady() const override { return view_ != nullptr; }
  int32_t PostWebMessageAsJson(std::string_view json) override;

 private:
  _GtkWidget* view_ = nullptr;
  std::string page_;
  WebHostEvents events_;
  int page_restarts_ = 0;
};

// True for the browser shortcut keys the launcher switches off (reload, find, print, zoom,
// developer tools, view source), given a GDK key value and modifier state.
bool IsBrowserShortcut(unsigned key_value, unsigned modifier_state);

}  // namespace quellix
