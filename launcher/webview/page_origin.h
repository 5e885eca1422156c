// The launcher's own page is the only document allowed to drive the host or to live in its web
// view: a foreign page (a dropped link, a navigation) must not send commands nor read replies.
// The rule is here, portable; each web host backend applies it to navigations, to where the
// bridge script is injected and to every message it receives.
#pragma once

#include <string_view>

namespace quellix {

#ifdef _WIN32
// The page's origin (HTTPS under a reserved name that no Internet host can have: WebView2 hands
// every request under it to the launcher before any lookup) and its start page.
inline constexpr char kPageOrigin[] = "https://quellix-launcher.invalid";
inline constexpr char kStartPage[] = "https://quellix-launcher.invalid/index.html";
// The same origin as a web-resource filter (every path under it).
inline constexpr char kPageUrlPattern[] = "https://quellix-launcher.invalid/*";
#else
// The page's origin (a scheme of the launcher's own, not an Internet host) and its start page.
inline constexpr char kPageScheme[] = "quellix-app";
inline constexpr char kPageOrigin[] = "quellix-app://launcher";
inline constexpr char kStartPage[] = "quellix-app://launcher/index.html";
// The same origin as a user-content URL pattern (every path under it).
inline constexpr char kPageUrlPattern[] = "quellix-app://launcher/*";
#endif

// True when the URI names a document of the launcher's origin: scheme and host exactly those of
// kPageOrigin (letter case aside), no user, no port, then the end, a path, a query or a fragment.
bool IsLauncherPageUri(std::string_view uri);

// True for the links a page may hand to the user's browser: http and https only, so a page can
// never start a program through some other scheme's handler.
bool IsBrowserLink(std::string_view uri);

}  // namespace quellix
