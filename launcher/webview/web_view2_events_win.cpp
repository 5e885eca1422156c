#include "launcher/webview/web_view2_events_win.h"

#include <shlwapi.h>

#include "common/text/wide.h"
#include "launcher/bridge/host_ports.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/queue/ui_queue.h"
#include "launcher/webview/com_object_win.h"
#include "launcher/webview/json_syntax.h"
#include "launcher/webview/page_origin.h"

namespace quellix {
namespace {

// Releases a COM reference when it goes out of scope.
template <typename Interface>
struct Released {
  Interface* object = nullptr;
  ~Released() {
    if (object != nullptr) object->Release();
  }
};

// A refused navigation or window: a web link the user followed goes to the browser, anything else
// is only logged. The launcher's own origin is HTTPS too, but no browser could load it.
void RefuseNavigation(const std::string& uri, bool user_initiated,
                      const BrowserOpener& open_in_browser) {
  if (user_initiated && IsBrowserLink(uri) && !IsLauncherPageUri(uri) && open_in_browser) {
    open_in_browser(uri);
  } else {
    LogHost("[WebHost] Navigation outside the launcher's page refused: " + uri);
  }
}

}  // namespace

HRESULT OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source_text = nullptr;
  const std::string source =
      SUCCEEDED(args->get_Source(&source_text)) ? TakeTaskString(source_text) : std::string();
  if (!IsLauncherPageUri(source)) {
    LogHost("[WebHost] Message from a document outside the launcher's page dropped: " + source);
    return S_OK;
  }
  // A message posted as an object rather than as a string has no string form: dropped.
  LPWSTR text = nullptr;
  if (FAILED(args->TryGetWebMessageAsString(&text)) || text == nullptr) return S_OK;
  // The command runs on a later turn of the message loop, never inside WebView2's event.
  PostToUi(BRIDGE_FROM_PAGE, TakeTaskString(text));
  return S_OK;
}

HRESULT OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args,
                             const BrowserOpener& open_in_browser) {
  LPWSTR uri_text = nullptr;
  const std::string uri =
      SUCCEEDED(args->get_Uri(&uri_text)) ? TakeTaskString(uri_text) : std::string();
  if (IsLauncherPageUri(uri)) return S_OK;
  args->put_Cancel(TRUE);
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
  RefuseNavigation(uri, user_initiated != FALSE, open_in_browser);
  return S_OK;
}

HRESULT OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args,
                             const BrowserOpener& open_in_browser) {
  // Handled without a window of its own: WebView2 opens nothing.
  args->put_Handled(TRUE);
  LPWSTR uri_text = nullptr;
  const std::string uri =
      SUCCEEDED(args->get_Uri(&uri_text)) ? TakeTaskString(uri_text) : std::string();
  BOOL user_initiated = FALSE;
  if (FAILED(args->get_IsUserInitiated(&user_initiated))) user_initiated = FALSE;
  RefuseNavigation(uri, user_initiated != FALSE, open_in_browser);
  return S_OK;
}

HRESULT OnWebResourceRequested(ICoreWebView2Environment* environment,
                               ICoreWebView2WebResourceRequestedEventArgs* args) {
  HMODULE program = GetModuleHandleW(nullptr);
  HRSRC resource = FindResourceW(program, MAKEINTRESOURCEW(kPageResourceId), kRawDataResourceType);
  if (resource == nullptr) return S_OK;
  HGLOBAL loaded = LoadResource(program, resource);
  if (loaded == nullptr) return S_OK;
  const DWORD size = SizeofResource(program, resource);
  if (size == 0) return S_OK;
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return S_OK;
  // The stream holds a copy: the response may outlive this call.
  Released<IStream> stream{SHCreateMemStream(static_cast<const BYTE*>(bytes), size)};
  if (environment == nullptr) return S_OK;
  Released<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment->CreateWebResourceResponse(
          stream.object, 200, L"OK", L"Content-Type: text/html", &response.object)) &&
      response.object != nullptr) {
    args->put_Response(response.object);
  }
  return S_OK;
}

int32_t PostJsonToPage(std::string_view view_source, std::string_view json,
                       const std::function<HRESULT(const wchar_t* json)>& post) {
  // Replies belong to the launcher's page only (it may be between two of its own documents).
  if (!IsValidJson(json) || !IsLauncherPageUri(view_source)) return kPostInvalidArgument;
  const std::wstring wide = WideFromUtf8(json);
  return static_cast<int32_t>(post(wide.c_str()));
}

}  // namespace quellix
