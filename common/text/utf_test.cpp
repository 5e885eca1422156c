/*
 * Tests the UTF conversions on a round trip, on malformed input, and on JSON escaping.
 */
#include "common/text/utf.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(Utf, RoundTripsAsciiCjkAndSupplementaryCharacters) {
  const std::string text = "engine \xE5\xBC\x95\xE6\x93\x8E \xF0\x9F\x8E\xAE";  // "engine 引擎 🎮"
  const std::u16string wide = Utf8ToUtf16(text);
  EXPECT_EQ(wide, u"engine \u5F15\u64CE \U0001F3AE");
  EXPECT_EQ(Utf16ToUtf8(wide), text);
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  };
  // Each bad byte gives one U+FFFD. ED A0 80 would encode the surrogate D800, which the decoder
  // refuses, so all three bytes are replaced separately.
  const Case cases[] = {
      {"a\xFF"
       "b",
       u"a\uFFFDb"},                            // invalid lead byte
      {"\xC3", u"\uFFFD"},                      // truncated sequence
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong slash
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected);
    EXPECT_FALSE(IsValidUtf8(c.bytes));
  }
  EXPECT_TRUE(IsValidUtf8("plain \xEF\xBF\xBD"));  // a real U+FFFD is valid text
  // A lone high surrogate followed by x cannot pair, so it becomes the three bytes of U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");
}

TEST(Utf, JsonEscapeKeepsTheMessageValid) {
  EXPECT_EQ(JsonEscape("say \"hi\"\\n\n\t\x01"), "say \\\"hi\\\"\\\\n\\n\\t\\u0001");
  EXPECT_EQ(JsonEscape("\xE5\xBC\x95"), "\xE5\xBC\x95");
}

}  // namespace
}  // namespace quellix
