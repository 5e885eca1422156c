// The QuellixUpdater program itself, run as a child process in a folder of its own: the log lands
// in its current directory, and the exit code comes back to us.
#include <gtest/gtest.h>
#include <unistd.h>

#include "updater/updater_test_fixtures.h"

namespace quellix::updater {
namespace {

using std::chrono::milliseconds;
using testing::DigestOf;
using testing::ManifestLine;
using testing::ReadFile;
using testing::WriteFile;

// Runs the program with the arguments in the folder and returns its exit code (-1 if it did not
// exit normally).
int RunProgram(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv_storage = {QUELLIX_UPDATER_PROGRAM};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(UpdaterProgramTest, NoArgumentsWritesTheStartLinesAndFails) {
  testing::TempDir dir;
  EXPECT_EQ(RunProgram(dir.path(), {}), 1);
  EXPECT_EQ(ReadFile(dir / "updater.log"),
            "--- Quellix Updater Started ---\r\nMode: \r\nTarget PID: \r\nStaging Dir: \r\n"
            "Dest Dir: \r\nError: Missing required arguments.\r\n");
}

TEST(UpdaterProgramTest, LogIsAppendedAcrossRuns) {
  testing::TempDir dir;
  WriteFile(dir / "updater.log", "earlier run\r\n");
  EXPECT_EQ(RunProgram(dir.path(), {"--mode=launcher"}), 1);
  const auto lines = testing::ReadLogLines(dir / "updater.log");
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "earlier run");
  EXPECT_EQ(lines[1], "--- Quellix Updater Started ---");
  EXPECT_EQ(lines[2], "Mode: launcher");
}

TEST(UpdaterProgramTest, ReplacesARunningLauncherAfterItExits) {
  testing::TempDir dir;
  const std::filesystem::path staging = dir / "staging";
  const std::filesystem::path install = dir / "install";
  const std::filesystem::path marker = dir / "launched.txt";
  WriteFile(staging / "QuellixLauncher", testing::LauncherScript(marker));
  testing::MakeExecutable(staging / "QuellixLauncher");
  WriteFile(staging / "version.txt", "3.1.0");
  WriteFile(staging / "checksums.txt",
            ManifestLine(DigestOf(staging / "QuellixLauncher"), "QuellixLauncher") +
                ManifestLine(DigestOf(staging / "version.txt"), "version.txt"));
  WriteFile(install / "QuellixLauncher", "old launcher");
  const std::filesystem::path work = dir / "work";
  std::filesystem::create_directories(work);

  testing::ChildProcess launcher(milliseconds(300));
  const std::string pid = std::to_string(launcher.pid());
  EXPECT_EQ(RunProgram(work, {"--dest-dir=" + install.string(), "--version=3.1.0",
                              "--staging-dir=" + staging.string(), "--target-pid=" + pid,
                              "--mode=launcher", "--mode=ignored"}),
            0);
  EXPECT_TRUE(launcher.HasEnded());

  EXPECT_EQ(testing::ReadLogLines(work / "updater.log"),
            (std::vector<std::string>{
                "--- Quellix Updater Started ---", "Mode: launcher", "Target PID: " + pid,
                "Staging Dir: " + staging.string(), "Dest Dir: " + install.string(),
                "Waiting for target process " + pid + " to exit...",
                "Target process exited or wait timeout reached.",
                "Verifying staging files integrity...", "Integrity check passed.",
                "Executing launcher update...", "Successfully copied new launcher files.",
                "Successfully wrote launcher version 3.1.0 to launcher_version.txt",
                "Successfully launched new QuellixLauncher", "--- Quellix Updater Finished ---"}));
  EXPECT_EQ(testing::SnapshotTree(install),
            (std::map<std::string, std::string>{
                {"QuellixLauncher", ReadFile(staging / "QuellixLauncher")},
                {"version.txt", "3.1.0"},
                {"checksums.txt", ReadFile(staging / "checksums.txt")},
                {"launcher_version.txt", "3.1.0"}}));
  std::string started;
  EXPECT_TRUE(testing::WaitForFileContent(marker, &started));
  EXPECT_EQ(started, "started 0\n");
}

}  // namespace
}  // namespace quellix::updater
