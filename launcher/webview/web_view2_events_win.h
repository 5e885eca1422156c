// What the web host does with WebView2's events, apart from the objects that raise them: the
// launcher's origin rule for navigations, new windows and page messages, the page served from the
// program's resource, and the guard on JSON sent to the page. Every function runs on the UI thread
// and takes WebView2's own argument interfaces.
#pragma once

#include <windows.h>

#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quellix {

// The page resource: RCDATA 202 of the program (the wide name of RT_RCDATA, which follows the
// UNICODE setting).
inline constexpr int kPageResourceId = 202;
inline const LPCWSTR kRawDataResourceType = MAKEINTRESOURCEW(10);

// Hands a web link to the user's browser.
using BrowserOpener = std::function<void(const std::string& uri)>;

// A string message from the launcher's page becomes a BRIDGE_FROM_PAGE message of the UI queue;
// messages that are not strings, or that come from any other document, are dropped.
HRESULT OnWebMessageReceived(ICoreWebView2WebMessageReceivedEventArgs* args);

// The view stays on the launcher's origin: other navigations are cancelled, and a web link the
// user followed opens in the user's browser instead.
HRESULT OnNavigationStarting(ICoreWebView2NavigationStartingEventArgs* args,
                             const BrowserOpener& open_in_browser);

// No other window ever opens: the request is handled without one; a web link the user followed
// opens in the user's browser.
HRESULT OnNewWindowRequested(ICoreWebView2NewWindowRequestedEventArgs* args,
                             const BrowserOpener& open_in_browser);

// Every request under the origin is answered with the page from the program's resource: status
// 200 "OK", "Content-Type: text/html". Without the resource the request gets no answer from here.
HRESULT OnWebResourceRequested(ICoreWebView2Environment* environment,
                               ICoreWebView2WebResourceRequestedEventArgs* args);

// JSON for the page goes only to the launcher's own document (`view_source`, the view's current
// URI) and only when it is JSON; then `post` hands it to WebView2 and its result is returned.
int32_t PostJsonToPage(std::string_view view_source, std::string_view json,
                       const std::function<HRESULT(const wchar_t* json)>& post);

}  // namespace quellix
