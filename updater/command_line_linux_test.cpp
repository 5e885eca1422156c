/*
 * Checks that the Linux ReadCommandLine returns the argv words exactly as given. The cases are a
 * bare program name, quotes and spaces inside one argument, empty arguments, and a byte that forms
 * no UTF-8 sequence.
 */
#include <gtest/gtest.h>

#include "updater/command_line.h"
#include "updater/updater_test_util.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

struct CommandLineCase {
  const char* name;
  std::vector<std::string> argv;
};

class ReadCommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(ReadCommandLineTest, KeepsEveryArgumentAsGiven) {
  std::vector<std::string> storage = GetParam().argv;
  std::vector<char*> argv;
  for (std::string& arg : storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The nullptr ends the array as in a real argv, and argc counts only the strings before it.
  EXPECT_EQ(ReadCommandLine(static_cast<int>(storage.size()), argv.data()), GetParam().argv);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLineTest,
    ::testing::Values(
        CommandLineCase{"ProgramOnly", {"QuellixUpdater"}},
        CommandLineCase{"SpacesAndQuotesStayInsideOneArgument",
                        {"QuellixUpdater", "--dest-dir=/opt/My \"Quellix\" Launcher"}},
        CommandLineCase{"EmptyArguments", {"QuellixUpdater", "", "--version="}},
        CommandLineCase{"NonUtf8BytesKept", {"QuellixUpdater", "--staging-dir=/s/caf\xE9"}}),
    testing::CaseName());

}  // namespace
}  // namespace quellix::updater
