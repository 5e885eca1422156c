/*
 * Holds the two WebKit bridge scripts and builds the delivery script. The shim turns
 * chrome.webview.postMessage into a 'quellix-bridge-post' document event, and the sender forwards
 * that event's string to the handler. Replies come back through PageDeliveryScript, whose
 * window.__quellixDeliver parses the JSON and fires a 'message' event.
 */
#include "launcher/webview/page_shim.h"

#include "common/text/utf.h"

namespace quellix {

// Does nothing in a subframe or where chrome.webview already exists. webview and __quellixDeliver
// are defined without writable or configurable flags, so they cannot be reassigned in place.
std::string_view PageShimScript() {
  return R"JS((function () {
  'use strict';
  if (window.top !== window || (window.chrome && window.chrome.webview)) return;
  var root = document;
  var target = new EventTarget();
  var webview = Object.freeze({
    postMessage: function (message) {
      // Only strings go to the host, and a string detail reads the same in every script world.
      if (typeof message !== 'string') return;
      root.dispatchEvent(new CustomEvent('quellix-bridge-post', { detail: message }));
    },
    addEventListener: function (type, listener, options) {
      target.addEventListener(type, listener, options);
    },
    removeEventListener: function (type, listener, options) {
      target.removeEventListener(type, listener, options);
    }
  });
  window.chrome = window.chrome || {};
  Object.defineProperty(window.chrome, 'webview', { value: webview, enumerable: true });
  Object.defineProperty(window, '__quellixDeliver', {
    value: function (text) {
      target.dispatchEvent(new MessageEvent('message', { data: JSON.parse(text) }));
    }
  });
})();)JS";
}

// Runs only in the top frame and only where the handler is visible, and forwards nothing but
// string details.
std::string_view BridgeSenderScript() {
  return R"JS((function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.quellixBridge;
  if (!handler || window.top !== window) return;
  document.addEventListener('quellix-bridge-post', function (event) {
    if (typeof event.detail === 'string') handler.postMessage(event.detail);
  });
})();)JS";
}

std::string PageDeliveryScript(std::string_view json) {
  // U+2028 and U+2029 are line ends in older script grammars; escape them as well.
  std::string literal = JsonEscape(json);
  for (const std::string_view separator : {"\xE2\x80\xA8", "\xE2\x80\xA9"}) {
    for (size_t at = literal.find(separator); at != std::string::npos;
         at = literal.find(separator, at)) {
      literal.replace(at, separator.size(), separator[2] == '\xA8' ? "\\u2028" : "\\u2029");
    }
  }
  return "window.__quellixDeliver(\"" + literal + "\");";
}

}  // namespace quellix
