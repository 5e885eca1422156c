/*
 * Tests the two origin rules with the current platform's origin. The launcher page must pass with
 * paths, queries, fragments and other letter case. Look-alikes must fail: longer hosts, ports,
 * user parts, other schemes, malformed separators, embedded copies of the origin and leading white
 * space. The start page and origin constants must also pass their own rule.
 */
#include "launcher/webview/page_origin.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(PageOriginTest, OnlyTheLauncherOriginIsThePage) {
  struct Case {
    const char* uri;
    bool launcher;
  };
#ifdef _WIN32
  // Rows that hold the origin only after some other prefix fail because the match is anchored at
  // the first character. In the backslash row, '\\' follows the host instead of '/', '?' or '#'.
  const Case cases[] = {
      {"https://quellix-launcher.invalid/index.html", true},
      {"https://quellix-launcher.invalid/", true},
      {"https://quellix-launcher.invalid", true},
      {"https://quellix-launcher.invalid/favicon.ico", true},
      {"https://quellix-launcher.invalid?x=1", true},
      {"https://quellix-launcher.invalid#top", true},
      {"HTTPS://Quellix-Launcher.INVALID/index.html", true},
      {"https://quellix-launcher.invalid.example.com/index.html", false},
      {"https://quellix-launcher.invalidx/", false},
      {"https://quellix-launcher.invalid:8080/", false},
      {"https://quellix-launcher.invalid@evil.example/", false},
      {"https://user@quellix-launcher.invalid/", false},
      {"https://evil/https://quellix-launcher.invalid/", false},
      {"http://quellix-launcher.invalid/index.html", false},
      {"https:quellix-launcher.invalid/index.html", false},
      {"https:///quellix-launcher.invalid/index.html", false},
      {"https://quellix-launcher.invalid\\@evil/", false},
      {"http://127.0.0.1:8080/https://quellix-launcher.invalid/", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"data:text/html,<script>https://quellix-launcher.invalid</script>", false},
      {" https://quellix-launcher.invalid/", false},
      {"", false},
  };
#else
  const Case cases[] = {
      {"quellix-app://launcher/index.html", true},
      {"quellix-app://launcher/", true},
      {"quellix-app://launcher", true},
      {"quellix-app://launcher/favicon.ico", true},
      {"quellix-app://launcher?x=1", true},
      {"quellix-app://launcher#top", true},
      {"QUELLIX-APP://Launcher/index.html", true},
      {"quellix-app://launcher.example.com/index.html", false},
      {"quellix-app://launcherx/", false},
      {"quellix-app://launcher:8080/", false},
      {"quellix-app://launcher@evil.example/", false},
      {"quellix-app://user@launcher/", false},
      {"quellix-app://evil/quellix-app://launcher/", false},
      {"quellix-app:launcher/index.html", false},
      {"quellix-app:///launcher/index.html", false},
      {"quellix-app://launcher\\@evil/", false},
      {"http://launcher/index.html", false},
      {"https://launcher/index.html", false},
      {"http://127.0.0.1:8080/quellix-app://launcher/", false},
      {"file:///index.html", false},
      {"about:blank", false},
      {"data:text/html,<script>quellix-app://launcher</script>", false},
      {" quellix-app://launcher/", false},
      {"", false},
  };
#endif
  for (const Case& c : cases) EXPECT_EQ(IsLauncherPageUri(c.uri), c.launcher) << c.uri;
  // Guards the constants themselves: a start page edited to another host would fail here.
  EXPECT_TRUE(IsLauncherPageUri(kStartPage));
  EXPECT_TRUE(IsLauncherPageUri(kPageOrigin));
}

// A link qualifies only by its http or https prefix, whatever the host. A loopback address passes,
// while file, javascript, mailto and custom schemes do not.
TEST(PageOriginTest, OnlyWebLinksGoToTheBrowser) {
  struct Case {
    const char* uri;
    bool browser;
  };
  const Case cases[] = {
      {"https://quellix.example/help", true},
      {"http://127.0.0.1:8080/", true},
      {"HTTPS://QUELLIX.EXAMPLE/", true},
      {"file:///etc/passwd", false},
      {"quellix-app://launcher/index.html", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"steam://run/1", false},
      {"httpx://example.com", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBrowserLink(c.uri), c.browser) << c.uri;
}

}  // namespace
}  // namespace quellix
