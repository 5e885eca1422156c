/*
 * Creates the Windows web host on WebView2 in two asynchronous steps. Start asks for an
 * environment. The environment's completion handler asks for a controller, and the controller's
 * completion handler fits the view to the window, applies settings, registers the event handlers
 * and navigates to the start page. Every resulting object lives in one process-wide
 * WebView2Objects reached through Objects(), and Keep swaps references into it. The host counts as
 * ready only once view_ is set at the very end of the controller step, so PostWebMessageAsJson
 * refuses every call before that.
 */
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <WebView2.h>

#include "common/text/wide.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/webview/com_object_win.h"
#include "launcher/webview/page_origin.h"
#include "launcher/webview/web_host.h"
#include "launcher/webview/web_view2_events_win.h"

namespace quellix {
namespace {

// The WebView2 objects of the process. Made on the UI thread and kept until the process ends:
// nothing releases them, so no event can reach an object that is gone.
struct WebView2Objects {
  // The main window the controller is created in and sized to; it is set by Start before any
  // creation step runs.
  HWND window = nullptr;
  ICoreWebView2Environment* environment = nullptr;
  ICoreWebView2Controller* controller = nullptr;
  ICoreWebView2* view = nullptr;
};

// A function-local static, so every handler and method reaches the same objects without a pointer
// being captured.
WebView2Objects& Objects() {
  static WebView2Objects objects;
  return objects;
}

template <typename Interface>
void Keep(Interface*& slot, Interface* object) {
  // AddRef comes before Release, so storing the object the slot already holds never drops its
  // count to zero in between.
  if (object != nullptr) object->AddRef();
  if (slot != nullptr) slot->Release();
  slot = object;
}

using EnvironmentCompleted =
    CallbackHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                    ICoreWebView2Environment*>;
using ControllerCompleted =
    CallbackHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                    ICoreWebView2Controller*>;
using ResourceRequested =
    CallbackHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageReceived = CallbackHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                                        ICoreWebView2WebMessageReceivedEventArgs*>;
using NavigationStarting =
    CallbackHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompleted =
    CallbackHandler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                    ICoreWebView2NavigationCompletedEventArgs*>;
using NewWindowRequested =
    CallbackHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                    ICoreWebView2NewWindowRequestedEventArgs*>;

// Registers a handler; the view holds it from then on (the token is not kept: handlers stay for
// the life of the process).
template <typename Handler, typename Add>
void AddHandler(Handler* handler, Add add) {
  // The token is filled in by add and then discarded, so no handler can be removed later.
  EventRegistrationToken token{};
  add(handler, &token);
  // After registration this code gives up its own reference to the handler.
  handler->Release();
}

void OpenInUserBrowser(const std::string& uri) {
  const std::wstring wide = WideFromUtf8(uri);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteW reports success with a value above 32; anything at or below it is an error code.
  if (result <= 32) LogHost("[WebHost] Could not open the link in the browser: " + uri);
}

void ApplySettings(ICoreWebView2* view) {
  ICoreWebView2Settings* settings = nullptr;
  // Without a settings object the view keeps WebView2's defaults.
  if (FAILED(view->get_Settings(&settings)) || settings == nullptr) return;
  settings->put_IsScriptEnabled(TRUE);
  // The page's alert, confirm and prompt produce no built-in dialog.
  settings->put_AreDefaultScriptDialogsEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_AreDevToolsEnabled(TRUE);
  settings->put_AreDefaultContextMenusEnabled(TRUE);
  ICoreWebView2Settings3* settings3 = nullptr;
  // ICoreWebView2Settings3 is optional: when the runtime doesn't provide it, browser accelerator
  // keys keep their default.
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                         reinterpret_cast<void**>(&settings3))) &&
      settings3 != nullptr) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    settings3->Release();
  }
  settings->Release();
}

void PaintBackgroundDark(ICoreWebView2Controller* controller) {
  ICoreWebView2Controller2* controller2 = nullptr;
  if (FAILED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                        reinterpret_cast<void**>(&controller2))) ||
      controller2 == nullptr) {
    return;
  }
  // The fields are alpha, red, green, blue: opaque 14/14/14, the same dark grey the Linux view
  // uses.
  controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, 14, 14, 14});
  controller2->Release();
}

void FitToWindow() {
  WebView2Objects& objects = Objects();
  // This is a no-op until the controller step has kept a controller, so resizes that arrive early
  // are ignored.
  if (objects.controller == nullptr) return;
  RECT bounds{};
  GetClientRect(objects.window, &bounds);
  objects.controller->put_Bounds(bounds);
}

}  // namespace

// Nothing is released here: the WebView2 objects and their handlers stay in Objects(). The
// handlers capture this, so the host must outlive any event they can still receive.
WebHost::~WebHost() = default;

Status WebHost::Start(NativeHandle native_window, const WebHostOptions& options,
                      WebHostEvents events) {
  events_ = std::move(events);
  WebView2Objects& objects = Objects();
  objects.window = static_cast<HWND>(native_window.value);

  // This handler is made first so the environment handler can pass it on; it isn't used until the
  // environment exists.
  auto* on_controller = new ControllerCompleted(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
        WebView2Objects& kept = Objects();
        if (FAILED(result) || controller == nullptr) {
          if (events_.failed) events_.failed(kControllerFailed);
          // A success code with a null controller is still reported as E_FAIL.
          return FAILED(result) ? result : E_FAIL;
        }
        ICoreWebView2* view = nullptr;
        // The returned view carries a reference for the caller, so it is kept and then released on
        // the next lines.
        controller->get_CoreWebView2(&view);
        Keep(kept.controller, controller);
        Keep(kept.view, view);
        if (view != nullptr) view->Release();  // Keep holds its own reference
        view = kept.view;
        FitToWindow();
        // Without a view, view_ stays empty and the host never becomes ready.
        if (view == nullptr) return S_OK;
        ApplySettings(view);
        PaintBackgroundDark(controller);

        // Requests for the launcher's page are routed to the handler below. That handler reads the
        // environment from Objects() on each request.
        view->AddWebResourceRequestedFilter(WideFromUtf8(kPageUrlPattern).c_str(),
                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        AddHandler(new ResourceRequested(
                       IID_ICoreWebView2WebResourceRequestedEventHandler,
                       [](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
                         return OnWebResourceRequested(Objects().environment, args);
                       }),
                   [view](auto* handler, auto* token) {
                     return view->add_WebResourceRequested(handler, token);
                   });
        AddHandler(
            new MessageReceived(IID_ICoreWebView2WebMessageReceivedEventHandler,
                                [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
                                  return OnWebMessageReceived(args);
                                }),
            [view](auto* handler, auto* token) {
              return view->add_WebMessageReceived(handler, token);
            });
        AddHandler(new NavigationStarting(
                       IID_ICoreWebView2NavigationStartingEventHandler,
                       [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                         // Navigation checks live in OnNavigationStarting; links it lets out go to
                         // OpenInUserBrowser.
                         return OnNavigationStarting(args, OpenInUserBrowser);
                       }),
                   [view](auto* handler, auto* token) {
                     return view->add_NavigationStarting(handler, token);
                   });
        AddHandler(new NewWindowRequested(
                       IID_ICoreWebView2NewWindowRequestedEventHandler,
                       [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
                         return OnNewWindowRequested(args, OpenInUserBrowser);
                       }),
                   [view](auto* handler, auto* token) {
                     return view->add_NewWindowRequested(handler, token);
                   });
        AddHandler(new NavigationCompleted(
                       IID_ICoreWebView2NavigationCompletedEventHandler,
                       [this](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                         // The arguments are ignored, so load_finished fires for every completed
                         // navigation, successful or not.
                         if (events_.load_finished) events_.load_finished();
                         return S_OK;
                       }),
                   [view](auto* handler, auto* token) {
                     return view->add_NavigationCompleted(handler, token);
                   });

        // The view is published only after every handler is registered, so the host never reports
        // ready while a handler is missing.
        view_ = NativeHandle{view};
        view->Navigate(WideFromUtf8(kStartPage).c_str());
        return S_OK;
      });

  auto* on_environment = new EnvironmentCompleted(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this, on_controller](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        WebView2Objects& kept = Objects();
        if (FAILED(result) || environment == nullptr) {
          if (events_.failed) events_.failed(kEnvironmentFailed);
          return FAILED(result) ? result : E_FAIL;
        }
        Keep(kept.environment, environment);
        // The controller handler is given here once; if the environment step fails, it is never
        // used.
        environment->CreateCoreWebView2Controller(kept.window, on_controller);
        return S_OK;
      });

  const std::wstring data_folder = options.data_folder.wstring();
  const HRESULT started = CreateCoreWebView2EnvironmentWithOptions(nullptr, data_folder.c_str(),
                                                                   nullptr, on_environment);
  // WebView2 holds its own references to the handlers it was given. The controller handler keeps
  // this one until the process ends, like the other WebView2 objects: its environment handler
  // runs at most once and may hand it on.
  on_environment->Release();
  // Only a synchronous failure returns an error. Later failures reach events_.failed, and this
  // call has already returned Ok.
  if (FAILED(started)) {
    on_controller->Release();
    return MakeError(ErrorCategory::kSystem, kEnvironmentCallFailed);
  }
  return Status::Ok();
}

Status WebHost::PostWebMessageAsJson(std::string_view json) {
  ICoreWebView2* view = Objects().view;
  // Both checks are needed: view_ marks the host ready, and the kept pointer is the object
  // actually used.
  if (!view_ || view == nullptr) return PostRefused(kPostInvalidArgument);
  LPWSTR source = nullptr;
  // If the source can't be read, an empty URI goes to PostJsonToPage, which decides whether to
  // send.
  const std::string source_uri = SUCCEEDED(view->get_Source(&source)) ? TakeTaskString(source) : "";
  const int32_t posted = PostJsonToPage(
      source_uri, json, [view](const wchar_t* text) { return view->PostWebMessageAsJson(text); });
  // A negative result from PostJsonToPage is passed on as the refusal code.
  return posted >= 0 ? Status::Ok() : PostRefused(posted);
}

void WebHost::WindowMoved() {
  if (ICoreWebView2Controller* controller = Objects().controller) {
    // No-op before the controller exists; otherwise WebView2 is told that the parent window moved.
    controller->NotifyParentWindowPositionChanged();
  }
}

// The view is set to the new client rectangle of the window kept in Objects().
void WebHost::WindowResized() { FitToWindow(); }

}  // namespace quellix
