// The QuellixUpdater program itself, run as a child process in a folder of its own: the log lands
// in its current directory, and the exit code comes back to us.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "updater/updater_test_util.h"

namespace quellix::updater {
namespace {

using std::chrono::milliseconds;
using testing::DigestOf;
using testing::ManifestLine;
using testing::ReadFile;
using testing::WriteFile;

// Starts the program with the arguments in the folder; returns its pid.
pid_t StartProgram(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  // argv_storage owns the strings and argv only points into them, so argv_storage must stay alive
  // until execv has run.
  std::vector<std::string> argv_storage = {QUELLIX_UPDATER_PROGRAM};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  // execv needs its pointer list to end with a null entry.
  argv.push_back(nullptr);

  const pid_t child = fork();
  // The child moves into the folder before exec so that the log lands there. Exit code 126 means
  // chdir failed and 127 means execv returned; both differ from the updater's own 0 and 1.
  if (child == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// The exit code of a started program (-1 if it did not exit normally).
int WaitForExit(pid_t child) {
  int status = 0;
  // waitpid is retried only when a signal interrupts it. Any other failure leaves status at its
  // initial 0.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the program with the arguments in the folder and returns its exit code.
int RunProgram(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  return WaitForExit(StartProgram(cwd, args));
}

// With no arguments every value is logged as empty, and the run stops at the required-values check
// with exit code 1, before any wait.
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
  // Seven lines follow: the earlier one, the five start lines and the missing-arguments error,
  // since only the mode was given.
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

  // The target is a child of this test, so the updater watches a process that is not its own
  // child.
  testing::ChildProcess launcher(milliseconds(300));
  const std::string pid = std::to_string(launcher.pid());
  // The arguments come out of order and with a second --mode; the first match wins, so the log
  // shows "Mode: launcher".
  EXPECT_EQ(RunProgram(work, {"--dest-dir=" + install.string(), "--version=3.1.0",
                              "--staging-dir=" + staging.string(), "--target-pid=" + pid,
                              "--mode=launcher", "--mode=ignored"}),
            0);
  EXPECT_TRUE(launcher.HasEnded());

  // Every step must appear in order, including the version line, which is only written because
  // --version was given.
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
  // The installation ends up with exactly the staged files plus launcher_version.txt; the old
  // launcher's bytes have been replaced by the staged script.
  EXPECT_EQ(testing::SnapshotTree(install),
            (std::map<std::string, std::string>{
                {"QuellixLauncher", ReadFile(staging / "QuellixLauncher")},
                {"version.txt", "3.1.0"},
                {"checksums.txt", ReadFile(staging / "checksums.txt")},
                {"launcher_version.txt", "3.1.0"}}));
  // The new launcher is started detached, so the test waits for its marker file rather than
  // reading it at once.
  std::string started;
  EXPECT_TRUE(testing::WaitForFileContent(marker, &started));
  EXPECT_EQ(started, "started 0\n");
}

// A file big enough that copying and flushing it takes a noticeable while.
void WriteLargeFile(const std::filesystem::path& path, size_t mebibytes, char seed) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string block(1 << 20, '\0');
  for (size_t m = 0; m < mebibytes; ++m) {
    // Only one byte in every 4096 is set, from the seed, the mebibyte index and the offset, so the
    // mebibytes differ while the other bytes stay zero.
    for (size_t i = 0; i < block.size(); i += 4096) block[i] = static_cast<char>(seed + m + i);
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

// True once the installation shows that copying has begun: a file other than the old ones has
// bytes in it, or an old file changed its size.
bool CopyHasBegun(const std::filesystem::path& install,
                  const std::map<std::string, uintmax_t>& old_sizes) {
  // Errors are absorbed: a listing that fails yields no entries, and an entry whose size cannot be
  // read is skipped, so either case reads as "not begun yet".
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(install, ec)) {
    const std::string name = entry.path().filename().string();
    const uintmax_t size = entry.file_size(ec);
    if (ec) continue;
    const auto old = old_sizes.find(name);
    // An unknown name, such as a temporary, counts once it holds any bytes; a known name counts
    // once its size differs from the recorded one.
    if (old == old_sizes.end() ? size > 0 : size != old->second) return true;
  }
  return false;
}

TEST(UpdaterProgramTest, KilledMidCopyLeavesEveryFileOldOrNewAndARerunCompletes) {
  testing::TempDir dir;
  const std::filesystem::path staging = dir / "staging";
  const std::filesystem::path install = dir / "install";
  const std::filesystem::path work = dir / "work";
  std::filesystem::create_directories(work);
  WriteLargeFile(staging / "engine.pak", 256, 'n');
  WriteFile(staging / "QuellixLauncher", testing::LauncherScript(dir / "launched.txt"));
  testing::MakeExecutable(staging / "QuellixLauncher");
  WriteFile(staging / "checksums.txt",
            ManifestLine(DigestOf(staging / "engine.pak"), "engine.pak") +
                ManifestLine(DigestOf(staging / "QuellixLauncher"), "QuellixLauncher"));
  WriteFile(install / "engine.pak", "old engine data");
  WriteFile(install / "QuellixLauncher", "old launcher");
  const std::map<std::string, std::string> old_digests = {
      {"engine.pak", DigestOf(install / "engine.pak")},
      {"QuellixLauncher", DigestOf(install / "QuellixLauncher")}};
  const std::map<std::string, uintmax_t> old_sizes = {
      {"engine.pak", std::filesystem::file_size(install / "engine.pak")},
      {"QuellixLauncher", std::filesystem::file_size(install / "QuellixLauncher")}};
  // A pid of 0 makes the updater skip the wait, so the copy of the 256 MiB file begins after the
  // pause before verifying.
  const std::vector<std::string> args = {"--mode=launcher", "--target-pid=0",
                                         "--staging-dir=" + staging.string(),
                                         "--dest-dir=" + install.string()};

  const pid_t first = StartProgram(work, args);
  bool interrupted = false;
  int status = 0;
  // Polls once per millisecond. SIGKILL ends the first run the moment copying shows, giving it no
  // chance to tidy up. If the run exits on its own first, interrupted stays false and the
  // assertion below fails with its message.
  while (!interrupted) {
    if (CopyHasBegun(install, old_sizes)) {
      kill(first, SIGKILL);
      interrupted = true;
    } else if (waitpid(first, &status, WNOHANG) == first) {
      break;  // ended on its own before the copy could be caught
    }
    std::this_thread::sleep_for(milliseconds(1));
  }
  // A killed run is reaped here; one that ended on its own was already reaped by the WNOHANG call.
  if (interrupted) WaitForExit(first);
  ASSERT_TRUE(interrupted) << "the run ended before its copy could be interrupted";

  // Each installed file must match either its old digest or its staged digest. A partly written
  // file would match neither.
  for (const auto& [name, old_digest] : old_digests) {
    const std::string now = DigestOf(install / name);
    EXPECT_TRUE(now == old_digest || now == DigestOf(staging / name))
        << name << " is neither the old nor the new file";
  }

  // A rerun with the same arguments must finish the job: exit code 0, only the three staged names
  // present, and each one identical to its staged file.
  EXPECT_EQ(RunProgram(work, args), 0);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(install)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"QuellixLauncher", "checksums.txt", "engine.pak"}))
      << "no temporaries are left";
  for (const char* name : {"engine.pak", "QuellixLauncher", "checksums.txt"}) {
    EXPECT_EQ(DigestOf(install / name), DigestOf(staging / name)) << name;
  }
  std::string started;
  // The rerun also starts the new launcher, whose marker file must appear.
  EXPECT_TRUE(testing::WaitForFileContent(dir / "launched.txt", &started));
}

}  // namespace
}  // namespace quellix::updater
