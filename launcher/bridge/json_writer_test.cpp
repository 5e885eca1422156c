/*
 * Checks the writer against literal expected text: how strings are escaped and repaired, the order
 * and compact layout of members, and numbers that stay unchanged while a locale with a decimal
 * comma is active.
 */
#include "launcher/bridge/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "tests/support/comma_locale.h"

namespace quellix {
namespace {

TEST(JsonWriterTest, QuotedTextIsEscapedAndRepaired) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tnl\n\x01", "\"tab\\tnl\\n\\u0001\""},
      {"\xE5\xBC\x95", "\"\xE5\xBC\x95\""},
      {"bad\xFFtail", "\"bad\xEF\xBF\xBDtail\""},
      {"cut \xE5\xBC", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  // Streaming the input after the assertion names the failing case. The truncated tail shows that
  // each leftover bad byte becomes a replacement character of its own.
  for (const Case& c : cases) EXPECT_EQ(JsonQuoted(c.text), c.expected) << c.text;
}

TEST(JsonWriterTest, MembersInOrderWithoutWhiteSpace) {
  EXPECT_EQ(JsonObjectWriter().Text(), "{}");
  EXPECT_EQ(JsonObjectWriter()
                .String("s", "x")
                .Integer("i", -7)
                .Unsigned("u", std::numeric_limits<uint64_t>::max())
                .Fixed("f", 2.5, 1)
                .Bool("t", true)
                .Bool("n", false)
                .Text(),
            R"({"s":"x","i":-7,"u":18446744073709551615,"f":2.5,"t":true,"n":false})");
}

TEST(JsonWriterTest, NumbersIgnoreACommaLocale) {
  testing::CommaLocale locale;
  // Without the comma locale installed, the test stops here, since a pass would prove nothing.
  ASSERT_TRUE(locale.active()) << testing::CommaLocale::kHowToInstall;
  EXPECT_EQ(JsonObjectWriter().Fixed("f", 2.5, 6).Integer("i", 1234567).Text(),
            R"({"f":2.500000,"i":1234567})");
}

}  // namespace
}  // namespace quellix
