/*
 * Checks the Windows quoting against exact expected text. Each case is written as a C++ literal,
 * so every backslash in the command line appears doubled in the source.
 */
#include "common/process/command_line_quote.h"

#include <gtest/gtest.h>

namespace quellix {
namespace {

TEST(CommandLineQuote, ArgumentsSplitBackTheSameWay) {
  // The two trailing-backslash cases differ: "C:\Program Files\" needs quotes, so its final
  // backslash is doubled before the closing quote, while "C:\no\spaces\" stays unquoted with a
  // single backslash.
  const struct {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\no\\spaces\\", "C:\\no\\spaces\\"},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"--launcher-dir=C:\\Quellix Launcher", "\"--launcher-dir=C:\\Quellix Launcher\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteCommandLineArgument(c.argument), c.quoted) << c.argument;
  }
}

TEST(CommandLineQuote, ProgramIsAlwaysQuotedAndArgumentsSpaced) {
  EXPECT_EQ(BuildCommandLine("C:\\Q\\engine\\Quellix.exe", {"--a=1", "b c"}),
            "\"C:\\Q\\engine\\Quellix.exe\" --a=1 \"b c\"");
  // The program is quoted even with no arguments and no spaces.
  EXPECT_EQ(BuildCommandLine("prog", {}), "\"prog\"");
}

}  // namespace
}  // namespace quellix
