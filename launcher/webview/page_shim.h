// The page talks only to window.chrome.webview (postMessage(string) and 'message' events whose
// data is the parsed JSON), as it does in WebView2. On WebKit a script injected at document start
// provides that object over WebKit's script message handler, so the page is the same everywhere.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// Name of the script message handler the shim posts to.
inline constexpr char kPageMessageHandlerName[] = "quellixBridge";

// The script injected at document start in the top frame.
std::string_view PageShimScript();

// The script that hands JSON text to the page: the text travels as a string literal and is parsed
// in the page, so it can never run as code. The caller checks that the text is JSON first.
std::string PageDeliveryScript(std::string_view json);

}  // namespace quellix
