/*
 * Tests IsValidJson on accepted and refused samples, and checks the nesting bound at, just past
 * and far past kMaxJsonNesting.
 */
#include "launcher/webview/json_syntax.h"

#include <gtest/gtest.h>

#include <string>

namespace quellix {
namespace {

TEST(IsValidJsonTest, Table) {
  // The last row holds an embedded '\0' after a complete object. Its explicit length keeps that
  // character in the string.
  const std::pair<std::string, bool> cases[] = {
      {R"({"updateProgress":5})", true},
      {R"({"cmd":"engineExited","isLaunching":false,"engineRunning":false})", true},
      {R"({"a":[1,-2.5e3,true,null,"x\"y\u00e9"],"b":{}})", true},
      {" [ ] ", true},
      {"\"text\"", true},
      {"0", true},
      {"{\"v\":\"caf\xC3\xA9\"}", true},
      {"", false},
      {"{broken", false},
      {R"({"a":1,})", false},
      {R"({"a" 1})", false},
      {R"({a:1})", false},
      {R"({"a":01})", false},
      {R"({"a":1.})", false},
      {R"({"a":"tab	inside"})", false},
      {R"({"a":"\x"})", false},
      {R"({"a":"\u12"})", false},
      {R"({"a":1}{"b":2})", false},
      {R"({"currentVersion":"1"2"})", false},
      {"tru", false},
      {"-", false},
      {R"({"a":1} x)", false},
      {std::string("{\"a\":1}\0", 8), false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidJson(text), valid) << text;
}

TEST(IsValidJsonTest, NestingIsBounded) {
  // Exactly kMaxJsonNesting arrays, the deepest allowed.
  const std::string ok = std::string(kMaxJsonNesting, '[') + std::string(kMaxJsonNesting, ']');
  const std::string deep =
      std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']');
  EXPECT_TRUE(IsValidJson(ok));
  EXPECT_FALSE(IsValidJson(deep));
  // Only opening brackets: the check is refused at depth 257 instead of descending a hundred
  // thousand levels.
  EXPECT_FALSE(IsValidJson(std::string(100000, '[')));
}

}  // namespace
}  // namespace quellix
