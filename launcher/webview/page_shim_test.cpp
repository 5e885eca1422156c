/*
 * Checks the delivery script's exact text for plain, backslash, closing-tag and line-separator
 * JSON. It also checks by substring that each bridge script carries its part of the protocol,
 * using the names from the header.
 */
#include "launcher/webview/page_shim.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(PageDeliveryScriptTest, Table) {
  // In the second row the JSON backslash pair doubles again, giving four backslashes inside the
  // literal.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"a":1})", R"(window.__quellixDeliver("{\"a\":1}");)"},
      {R"({"p":"c:\\x"})", R"(window.__quellixDeliver("{\"p\":\"c:\\\\x\"}");)"},
      {"{\"s\":\"</script>\"}", R"(window.__quellixDeliver("{\"s\":\"</script>\"}");)"},
      {"\"\xE2\x80\xA8\xE2\x80\xA9\"", R"(window.__quellixDeliver("\"\u2028\u2029\"");)"},
  };
  for (const auto& [json, script] : cases) EXPECT_EQ(PageDeliveryScript(json), script) << json;
}

TEST(PageShimScriptTest, ProvidesWebviewWithoutTheHandler) {
  const std::string script(PageShimScript());
  EXPECT_THAT(script, ::testing::HasSubstr("'webview'"));
  EXPECT_THAT(script,
              ::testing::HasSubstr("new MessageEvent('message', { data: JSON.parse(text) })"));
  // Building the expected text from kPagePostEventName ties the shim to the same constant the
  // sender listens for.
  EXPECT_THAT(script, ::testing::HasSubstr(std::string("new CustomEvent('") + kPagePostEventName +
                                           "', { detail: message })"));
  // The page's own world never touches the handler: it is not there.
  EXPECT_THAT(script, ::testing::Not(::testing::HasSubstr("messageHandlers")));
}

TEST(BridgeSenderScriptTest, ForwardsPostedStringsToTheHandler) {
  const std::string script(BridgeSenderScript());
  EXPECT_THAT(script,
              ::testing::HasSubstr(std::string("handlers.") + kPageMessageHandlerName + ";"));
  EXPECT_THAT(script, ::testing::HasSubstr(std::string("document.addEventListener('") +
                                           kPagePostEventName + "'"));
  EXPECT_THAT(script, ::testing::HasSubstr("typeof event.detail === 'string'"));
}

}  // namespace
}  // namespace quellix
