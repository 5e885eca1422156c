// The real CreateProcessW path: a helper program reports how Windows split the command line the
// spawner built, so quoting is checked by the splitter the started programs use.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/text/utf.h"
#include "launcher/process/process.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempDir;

TEST(ProcessWindows, ArgumentsArriveAsGivenAndTheExitCodeIsCollected) {
  TempDir temp;
  const std::filesystem::path out = temp / "args.txt";
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "say \"hi\"", "C:\\Program Files\\", "a\\\\b", "ünï ☃"};
  std::vector<std::string> request_arguments = {PathToUtf8(out)};
  request_arguments.insert(request_arguments.end(), arguments.begin(), arguments.end());
  const SpawnResult spawned =
      SpawnProcess({QUELLIX_PRINT_ARGUMENTS_PROGRAM, request_arguments, temp.path()});
  ASSERT_TRUE(spawned.started) << SystemErrorMessage(spawned.error_code);
  const WaitResult waited = WaitForProcess(spawned.pid, std::chrono::seconds(60));
  ASSERT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 7);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(ReadFile(out), expected);
}

TEST(ProcessWindows, MissingProgramReportsTheSystemError) {
  TempDir temp;
  const SpawnResult spawned = SpawnProcess({temp / "missing.exe", {}, {}});
  EXPECT_FALSE(spawned.started);
  EXPECT_EQ(spawned.error_code, 2);  // ERROR_FILE_NOT_FOUND
}

TEST(ProcessWindows, ExitCodeOfAnEarlyExitAndUnknownProcesses) {
  // The helper without its output file argument exits at once with 2.
  const SpawnResult spawned = SpawnProcess({QUELLIX_PRINT_ARGUMENTS_PROGRAM, {}, {}});
  ASSERT_TRUE(spawned.started);
  const WaitResult waited = WaitForProcess(spawned.pid, std::chrono::seconds(60));
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 2);
  EXPECT_EQ(WaitForProcess(0, std::chrono::milliseconds(0)).outcome, WaitOutcome::kNoSuchProcess);
}

}  // namespace
}  // namespace quellix
