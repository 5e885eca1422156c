/*
 * Checks that number formatting writes C-locale text. It covers a table of fixed-notation cases,
 * integer extremes, and the same calls under a locale whose decimal separator is a comma.
 */
#include "common/text/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <limits>
#include <string>

#include "tests/support/comma_locale.h"

namespace quellix {
namespace {

TEST(NumberText, FixedTable) {
  struct Case {
    double value;
    int decimals;
    const char* expected;
  };
  // 0.05 to one decimal gives "0.1" and 1.2345 to three gives "1.234", because the nearest doubles
  // sit just above and just below the halfway point. Negative decimals are raised to zero, so 1.5
  // gives "2".
  const Case cases[] = {
      {0.0, 6, "0.000000"},  {2.5, 6, "2.500000"},      {12.3456789, 6, "12.345679"},
      {2048.0, 1, "2048.0"}, {0.05, 1, "0.1"},          {1.2345, 3, "1.234"},
      {-3.25, 2, "-3.25"},   {1234567.0, 0, "1234567"}, {1e15, 1, "1000000000000000.0"},
      {1.5, -2, "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatFixed(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
  }
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 1), "inf");
}

TEST(NumberText, Integers) {
  EXPECT_EQ(FormatInteger(0), "0");
  EXPECT_EQ(FormatInteger(-2147024809), "-2147024809");
  EXPECT_EQ(FormatInteger(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(FormatUnsigned(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
}

TEST(NumberText, CommaLocaleStillWritesADot) {
  testing::CommaLocale locale;
  // Fails rather than skips when the comma locale cannot be set, so a machine without it does not
  // pass silently.
  ASSERT_TRUE(locale.active()) << testing::CommaLocale::kHowToInstall;
  EXPECT_EQ(FormatFixed(2.5, 6), "2.500000");
  EXPECT_EQ(FormatFixed(2048.0, 1), "2048.0");
  EXPECT_EQ(FormatInteger(1234567), "1234567");
}

}  // namespace
}  // namespace quellix
