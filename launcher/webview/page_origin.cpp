/*
 * Compares URIs with the launcher origin and with the web schemes by ASCII prefix, ignoring letter
 * case, without parsing the URL.
 */
#include "launcher/webview/page_origin.h"

namespace quellix {
namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != LowerAscii(prefix[i])) return false;
  }
  return true;
}

}  // namespace

bool IsLauncherPageUri(std::string_view uri) {
  const std::string_view origin = kPageOrigin;
  if (!StartsWithNoCase(uri, origin)) return false;
  // Whatever follows the host decides: "launcher.example", "launcher:8080" or "launcher@evil"
  // are other hosts.
  if (uri.size() == origin.size()) return true;
  // Example: for the origin followed by ":8080/", the next character is ':', so the URI is
  // refused.
  const char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

bool IsBrowserLink(std::string_view uri) {
  return StartsWithNoCase(uri, "https://") || StartsWithNoCase(uri, "http://");
}

}  // namespace quellix
