// The page talks only to window.chrome.webview (postMessage(string) and 'message' events whose
// data is the parsed JSON), as it does in WebView2. On WebKit two scripts injected at document
// start provide that object, so the page is the same everywhere:
// - the page shim, in the page's own script world, defines window.chrome.webview and hands each
//   posted string on as a DOM event on the top document;
// - the sender, in a script world of the launcher's own, is the only script that can see WebKit's
//   script message handler; it forwards those events to it.
// Script worlds share the DOM but no script objects, and a frame of another origin (a sandboxed
// one included) cannot reach the top document, so no such frame can get a message to the host.
#pragma once

#include <string>
#include <string_view>

namespace quellix {

// Name of the script message handler the sender posts to.
inline constexpr char kPageMessageHandlerName[] = "quellixBridge";

// Name of the isolated script world in which the handler and the sender live.
inline constexpr char kBridgeWorldName[] = "quellixBridgeWorld";

// Name of the DOM event that carries a posted string from the page shim to the sender.
inline constexpr char kPagePostEventName[] = "quellix-bridge-post";

// The script injected at document start in the page's own world of the top frame.
std::string_view PageShimScript();

// The script injected at document start in the bridge world of the top frame.
std::string_view BridgeSenderScript();

// The script that hands JSON text to the page: the text travels as a string literal and is parsed
// in the page, so it can never run as code. The caller checks that the text is JSON first.
std::string PageDeliveryScript(std::string_view json);

}  // namespace quellix
