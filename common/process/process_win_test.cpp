// The real CreateProcessW path: a helper program reports how Windows split the command line the
// spawner built, so quoting is checked by the splitter the started programs use.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/process/process.h"
#include "common/text/utf.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempDir;

// Bounds every wait, so a helper that hangs fails the test instead of stalling it.
constexpr std::chrono::seconds kSafetyNet{60};

TEST(ProcessWindows, ArgumentsArriveAsGivenAndTheExitCodeIsCollected) {
  TempDir temp;
  const std::filesystem::path out = temp / "args.txt";
  // Covers the hard cases for command line quoting: an empty argument, embedded quotes, a trailing
  // backslash before the closing quote, doubled backslashes and non-ASCII text.
  const std::vector<std::string> arguments = {
      "plain", "two words", "", "say \"hi\"", "C:\\Program Files\\", "a\\\\b", "ünï ☃"};
  // The helper takes its output file as the first argument and writes each later argument on its
  // own line.
  std::vector<std::string> request_arguments = {PathToUtf8(out)};
  request_arguments.insert(request_arguments.end(), arguments.begin(), arguments.end());
  const Result<ProcessId> spawned =
      SpawnProcess({QUELLIX_PRINT_ARGUMENTS_PROGRAM, request_arguments, temp.path()});
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  const WaitResult waited = WaitForProcess(*spawned, kSafetyNet);
  ASSERT_EQ(waited.outcome, WaitOutcome::kExited);
  // The test expects 7 from a helper that wrote its file, and 2 from one started without an output
  // path.
  EXPECT_EQ(waited.exit_code, 7);
  std::string expected;
  for (const std::string& argument : arguments) expected += argument + "\n";
  EXPECT_EQ(ReadFile(out), expected);
}

TEST(ProcessWindows, MissingProgramReportsTheSystemError) {
  TempDir temp;
  const Result<ProcessId> spawned = SpawnProcess({temp / "missing.exe", {}, {}});
  ASSERT_FALSE(spawned.ok());
  // SpawnError passes GetLastError through as the code, so the Windows error number itself can be
  // compared.
  EXPECT_EQ(spawned.error().code, ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(StartDetachedProgram(temp / "missing.exe").ok());
}

TEST(ProcessWindows, ExitCodeOfAnEarlyExitAndUnknownProcesses) {
  // The helper without its output file argument exits at once with 2.
  const Result<ProcessId> spawned = SpawnProcess({QUELLIX_PRINT_ARGUMENTS_PROGRAM, {}, {}});
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  const WaitResult waited = WaitForProcess(*spawned, kSafetyNet);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 2);
  // Pid 0 is refused by the range check before any OpenProcess call.
  EXPECT_EQ(WaitForProcess(0, std::chrono::milliseconds(0)).outcome, WaitOutcome::kNoSuchProcess);
  EXPECT_EQ(WatchProcess(0), nullptr);
  EXPECT_EQ(WatchProcess(-5), nullptr);
}

TEST(ProcessWindows, WatchSeesTheEndOfAStartedProcess) {
  const Result<ProcessId> spawned = SpawnProcess({QUELLIX_PRINT_ARGUMENTS_PROGRAM, {}, {}});
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  std::unique_ptr<ProcessWatch> watch = WatchProcess(*spawned);
  ASSERT_NE(watch, nullptr);
  // WaitForProcess opens and closes its own handle, and the watch's separate handle must see the
  // same end.
  ASSERT_EQ(WaitForProcess(*spawned, kSafetyNet).outcome, WaitOutcome::kExited);
  EXPECT_TRUE(watch->HasExited());
}

TEST(ProcessWindows, HeldProgramFileCannotBeChangedAndIsWhatStarts) {
  TempDir temp;
  const std::filesystem::path program = temp / "held.exe";
  std::filesystem::copy_file(QUELLIX_PRINT_ARGUMENTS_PROGRAM, program);
  Result<ProgramFile> file = OpenProgramFile(program);
  ASSERT_TRUE(file.ok()) << file.error().message;
  char first[2] = {};
  const Result<size_t> got = ReadProgramFile(file.value(), first, sizeof first);
  ASSERT_TRUE(got.ok());
  // An executable file starts with the bytes "MZ", which shows that the held handle reads the
  // copied program.
  EXPECT_EQ(std::string(first, *got), "MZ");

  // While held, the path keeps naming these bytes: no rename, delete or write gets through.
  EXPECT_FALSE(MoveFileExW(program.wstring().c_str(), (temp / "moved.exe").wstring().c_str(), 0));
  EXPECT_FALSE(DeleteFileW(program.wstring().c_str()));
  HANDLE writer = CreateFileW(program.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);

  const std::filesystem::path out = temp / "args.txt";
  // "named" becomes the program name in the command line while the held file's path is started, so
  // only the arguments after the output path, here the single argument "x y" with its space
  // intact, reach the file.
  const Result<ProcessId> spawned = SpawnProcess(*file, {"named", {PathToUtf8(out), "x y"}, {}});
  ASSERT_TRUE(spawned.ok()) << spawned.error().message;
  const WaitResult waited = WaitForProcess(*spawned, kSafetyNet);
  EXPECT_EQ(waited.outcome, WaitOutcome::kExited);
  EXPECT_EQ(waited.exit_code, 7);
  EXPECT_EQ(ReadFile(out), "x y\n");
}

TEST(ProcessWindows, FoldersAreNotProgramFiles) {
  TempDir temp;
  // A directory is refused, whether the open itself fails or the attribute check catches it.
  const Result<ProgramFile> file = OpenProgramFile(temp.path());
  EXPECT_FALSE(file.ok());
}

}  // namespace
}  // namespace quellix
