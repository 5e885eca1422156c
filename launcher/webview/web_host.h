// Platform seam: the web host. Shows the embedded page in a web view that fills the main window,
// serves it under the launcher's own secure origin, turns string messages from the page into UI
// queue messages (kind BRIDGE_FROM_PAGE) and hands JSON to the page. WebKitGTK on Linux, WebView2
// on Windows. Every call happens on the UI thread.
//
// The view never leaves the launcher's origin (other navigations, new windows and dropped links
// are refused; web links the user follows open in the user's browser), the bridge script exists
// only in the launcher's page, and messages from any other document are dropped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/result/result.h"
#include "launcher/bridge/host_ports.h"
#include "launcher/webview/native_handle.h"
#include "launcher/webview/page_origin.h"

namespace quellix {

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
  // Windows makes the view asynchronously: a creation step that fails after Start returned
  // reports its failure text here.
  std::function<void(const std::string& error)> failed;
};

class WebHost : public IWebHost {
 public:
  WebHost() = default;
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  // Creates the web view inside `window` and starts loading the start page. A failure carries
  // one of the failure texts above as its message; the window then stays empty. On Windows the
  // creation goes on after the return (see WebHostEvents::failed).
  Status Start(NativeHandle window, const WebHostOptions& options, WebHostEvents events);

  // The web view (empty before Start succeeded and again once the view is destroyed with its
  // window).
  NativeHandle view() const { return view_; }

  // False before Start and after the view went away with its window: nothing touches a view
  // that no longer exists.
  bool IsReady() const override { return static_cast<bool>(view_); }
  Status PostWebMessageAsJson(std::string_view json) override;

  // The view is being destroyed (the backend's signal): from now on the host is not ready.
  void ForgetView() { view_ = {}; }

#ifdef _WIN32
  // The main window moved or changed size: the view follows it.
  void WindowMoved();
  void WindowResized();
#endif

 private:
  NativeHandle view_;
  std::string page_;
  WebHostEvents events_;
  int page_restarts_ = 0;
};

}  // namespace quellix
