/*
 * Tests ParseOptions against one value option, --base, and one switch, --delta. Every refused case
 * checks both the kInvalidInput category and the exact message. The accepted cases check mixed
 * order, words that are positional despite their dashes, and fallbacks for absent options.
 */
#include "tools/quellixctl/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_case.h"

namespace quellix::ctl {
namespace {

using quellix::testing::PrintTo;

const std::vector<OptionRule> kSpecs = {{"--base", true}, {"--delta", false}};

struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  size_t max_positional;
  std::string message;
};

class RefusedOptionsTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedOptionsTest, SaysWhatIsWrong) {
  const RefusedCase& c = GetParam();
  const Result<ParsedOptions> parsed = ParseOptions(c.args, kSpecs, c.max_positional);
  ASSERT_FALSE(parsed.ok());
  EXPECT_EQ(parsed.error().category, ErrorCategory::kInvalidInput);
  EXPECT_EQ(parsed.message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedOptionsTest,
    ::testing::Values(
        RefusedCase{"Unknown", {"--bsae", "x"}, 0, "unknown option --bsae"},
        RefusedCase{"MissingValue", {"--delta", "--base"}, 0, "--base needs a value"},
        RefusedCase{"Twice", {"--base", "a", "--base", "b"}, 0, "--base is given more than once"},
        RefusedCase{"SwitchTwice", {"--delta", "--delta"}, 0, "--delta is given more than once"},
        RefusedCase{"StrayWord", {"--base", "a", "extra"}, 0, "unexpected word 'extra'"},
        RefusedCase{"OneWordTooMany", {"u", "d", "e"}, 2, "too many words: 'e' is one too many"}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

TEST(ParseOptionsTest, ValuesSwitchesAndWordsInAnyOrder) {
  const Result<ParsedOptions> parsed =
      ParseOptions({"url", "--delta", "--base", "--odd value", "-", "--", "--base"}, kSpecs, 3);
  ASSERT_TRUE(parsed.ok()) << parsed.message();
  EXPECT_EQ(parsed->Value("--base"), "--odd value");  // a value may look like an option
  EXPECT_TRUE(parsed->Has("--delta"));
  EXPECT_EQ(parsed->positional, (std::vector<std::string>{"url", "-", "--base"}));
}

TEST(ParseOptionsTest, AbsentOptionsFallBack) {
  // Empty input with the default limit of 0 is accepted and gives an empty result.
  const Result<ParsedOptions> parsed = ParseOptions({}, kSpecs);
  ASSERT_TRUE(parsed.ok());
  EXPECT_FALSE(parsed->Has("--base"));
  EXPECT_FALSE(parsed->Has("--delta"));
  EXPECT_EQ(parsed->Value("--base", "fallback"), "fallback");
}

}  // namespace
}  // namespace quellix::ctl
