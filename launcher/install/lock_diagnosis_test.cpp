/*
 * Tests DiagnoseLocks by the log lines it writes, read back through DiagnosisLines. A table-driven
 * ILockQuery feeds the parameterised cases and records which paths were asked about. On
 * non-Windows builds, forked children that hold a file open, work inside the folder, run from it
 * or map a file from it check the /proc-based platform query end to end.
 */
#include "launcher/install/lock_diagnosis.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/staging_swap_test_log.h"
#include "tests/support/holding_process.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::PrintTo;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

// Answers from a fixed table: path -> holders; pid -> executable ("" = the process is gone).
class TableLockQuery final : public ILockQuery {
 public:
  // Keyed by exact path: a query for any other path, including a parent or child of a listed one,
  // returns no holders.
  std::map<fs::path, std::vector<ProcessHoldingPath>> holders;
  std::map<uint64_t, std::string> executables;
  // Every path passed to ProcessesHolding, in call order.
  std::vector<fs::path> queried;

  std::vector<ProcessHoldingPath> ProcessesHolding(const fs::path& path) override {
    queried.push_back(path);
    auto it = holders.find(path);
    return it == holders.end() ? std::vector<ProcessHoldingPath>{} : it->second;
  }
  // operator[] inserts an empty string for an unknown pid, which the diagnosis then logs as
  // "Unknown".
  std::string ExecutablePath(uint64_t pid) override { return executables[pid]; }
};

std::vector<std::string> DiagnosisLines() { return ReadLogLines("[UpdatePaths] "); }

struct DiagnosisCase {
  const char* name;
  std::vector<const char*> files;  // created below the diagnosed folder
  const char* locked;              // which of them (or "" for the folder itself) is held
  std::vector<ProcessHoldingPath> holders;
  std::map<uint64_t, std::string> executables;
  std::vector<std::string> expected_after_header;  // "{}" stands for the locked path
};

class LockDiagnosisCases : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(LockDiagnosisCases, WritesTheExpectedLines) {
  const DiagnosisCase& c = GetParam();
  TempInstall install;
  const fs::path folder = install / "engine";
  fs::create_directories(folder);
  for (const char* file : c.files) WriteFile(folder / file, "x");
  // An empty locked name means the folder itself is held, as in FolderItselfHeldByTwo.
  const fs::path locked = std::string(c.locked).empty() ? folder : folder / c.locked;

  TableLockQuery query;
  // Only this one path has holders, so any extra line would show a path being reported that should
  // not be.
  query.holders[locked] = c.holders;
  query.executables = c.executables;
  DiagnoseLocks(folder, query);

  std::vector<std::string> expected{"  [Diagnostic] Running lock diagnosis for: " +
                                    PathToUtf8(folder)};
  // The first "{}" in each line is replaced by the locked path, because that path differs with
  // each temporary directory.
  for (std::string line : c.expected_after_header) {
    const size_t at = line.find("{}");
    if (at != std::string::npos) line.replace(at, 2, PathToUtf8(locked));
    expected.push_back(line);
  }
  EXPECT_EQ(DiagnosisLines(), expected);
}

// No holders gives only the header. A held top-level file gives a count line plus one line per
// holder, in the query's order. A missing executable prints Unknown. A file in a subfolder is
// never queried, so its case also gives only the header.
INSTANTIATE_TEST_SUITE_P(
    Diagnosis, LockDiagnosisCases,
    ::testing::Values(DiagnosisCase{"NoOpenFiles", {"a.dll", "b.pak"}, "a.dll", {}, {}, {}},
                      DiagnosisCase{
                          "OneLockedFile",
                          {"a.dll", "b.pak"},
                          "b.pak",
                          {{4242, "Quellix.exe"}},
                          {{4242, "/opt/q/Quellix.exe"}},
                          {"  [Lock Check] Found 1 process(es) locking path: {}",
                           "    - PID: 4242 | Exe: /opt/q/Quellix.exe | Name: Quellix.exe"}},
                      DiagnosisCase{"ProcessEndedBeforeItsProgramWasRead",
                                    {"a.dll"},
                                    "a.dll",
                                    {{7, "gone"}},
                                    {},
                                    {"  [Lock Check] Found 1 process(es) locking path: {}",
                                     "    - PID: 7 | Exe: Unknown | Name: gone"}},
                      DiagnosisCase{"FolderItselfHeldByTwo",
                                    {},
                                    "",
                                    {{10, "scanner"}, {11, "shell"}},
                                    {{10, "/usr/bin/scanner"}, {11, "/bin/bash"}},
                                    {"  [Lock Check] Found 2 process(es) locking path: {}",
                                     "    - PID: 10 | Exe: /usr/bin/scanner | Name: scanner",
                                     "    - PID: 11 | Exe: /bin/bash | Name: shell"}},
                      DiagnosisCase{"FileInSubfolderIsNotExamined",
                                    {"a.dll", "sub/deep.pak"},
                                    "sub/deep.pak",
                                    {{5, "Quellix.exe"}},
                                    {{5, "/x"}},
                                    {}}),
    [](const ::testing::TestParamInfo<DiagnosisCase>& param_info) {
      // The case name becomes the test name, so each must be unique and made of letters, digits or
      // underscores.
      return param_info.param.name;
    });

TEST(LockDiagnosis, QueriesTheFolderThenEachTopLevelFileOnly) {
  TempInstall install;
  const fs::path folder = install / "engine";
  WriteFile(folder / "a.dll", "x");
  WriteFile(folder / "sub" / "b.pak", "x");
  TableLockQuery query;
  DiagnoseLocks(folder, query);
  // The folder is queried before its files. Neither sub nor sub/b.pak is queried, because only
  // regular files one level down are examined.
  EXPECT_EQ(query.queried, (std::vector<fs::path>{folder, folder / "a.dll"}));
}

TEST(LockDiagnosis, MissingPathGivesTheHeaderOnly) {
  TempInstall install;
  TableLockQuery query;
  // The path is never created: its own query finds nothing and the walk stops at the existence
  // check, leaving only the header.
  DiagnoseLocks(install / "engine_old", query);
  EXPECT_EQ(DiagnosisLines(),
            std::vector<std::string>{"  [Diagnostic] Running lock diagnosis for: " +
                                     PathToUtf8(install / "engine_old")});
}

#ifndef _WIN32
// A real child process: a shell that opens the file on descriptor 3 and becomes `sleep`.
class HoldingChild {
 public:
  // Only chdir, execl and _exit run in the child; _exit keeps the copied test process from running
  // its exit handlers.
  HoldingChild(const fs::path& file, const fs::path& working_directory) {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(working_directory.c_str()) != 0) _exit(127);
      // The file path becomes "$0" of the script. exec 3< opens it on descriptor 3, and exec sleep
      // keeps that descriptor open under the same pid.
      execl("/bin/sh", "sh", "-c", "exec 3<\"$0\"; exec sleep 30", file.c_str(), nullptr);
      _exit(127);
    }
    // A failed fork leaves pid_ at -1, which the destructor skips.
    EXPECT_GT(pid_, 0);
  }
  ~HoldingChild() {
    if (pid_ <= 0) return;
    // SIGKILL, then waitpid reaps the child so that no zombie is left behind.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }

  // The shell has replaced itself with `sleep` once the program link names it.
  bool WaitUntilSleeping(const fs::path& sleep_program) const {
    // Up to 500 polls 10 ms apart, about five seconds in all.
    for (int i = 0; i < 500; ++i) {
      std::error_code error;
      // Until exec finishes, the exe link still names the shell, and the tests expect the name
      // "sleep".
      if (fs::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error) == sleep_program) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

fs::path SleepProgram() {
  // canonical resolves symbolic links so the result matches the resolved exe link in /proc. The
  // first candidate that exists wins, and an empty path means neither exists.
  for (const char* candidate : {"/usr/bin/sleep", "/bin/sleep"}) {
    std::error_code error;
    const fs::path resolved = fs::canonical(candidate, error);
    if (!error) return resolved;
  }
  return {};
}

TEST(LockDiagnosisLinux, ListsARealChildHoldingAFileOpen) {
  TempInstall install;
  const fs::path folder = install / "engine";
  const fs::path file = folder / "Quellix.exe";
  WriteFile(file, "engine");
  const fs::path sleep_program = SleepProgram();
  ASSERT_FALSE(sleep_program.empty());

  HoldingChild child(file, install.base());
  ASSERT_TRUE(child.WaitUntilSleeping(sleep_program));

  // The expected output has no line for the folder itself, only one for the file the child holds
  // open.
  DiagnoseLocks(folder);
  const std::vector<std::string> expected{
      "  [Diagnostic] Running lock diagnosis for: " + PathToUtf8(folder),
      "  [Lock Check] Found 1 process(es) locking path: " + PathToUtf8(file),
      "    - PID: " + std::to_string(child.pid()) + " | Exe: " + PathToUtf8(sleep_program) +
          " | Name: sleep"};
  EXPECT_EQ(DiagnosisLines(), expected);
}

TEST(LockDiagnosisLinux, ListsAChildWorkingInsideTheFolder) {
  TempInstall install;
  const fs::path folder = install / "engine";
  const fs::path elsewhere = install / "outside.txt";
  WriteFile(folder / "bin" / "x", "x");
  WriteFile(elsewhere, "x");
  const fs::path sleep_program = SleepProgram();

  // The open file lies outside the folder but the working folder is inside it, so only the
  // working-folder rule can match the folder.
  HoldingChild child(elsewhere, folder / "bin");
  ASSERT_TRUE(child.WaitUntilSleeping(sleep_program));

  const std::vector<ProcessHoldingPath> holders = PlatformLockQuery().ProcessesHolding(folder);
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].pid, static_cast<uint64_t>(child.pid()));
  EXPECT_EQ(holders[0].name, "sleep");
  // An open descriptor must match bin/x exactly, and a working folder bin is not at or below
  // bin/x, so nothing matches.
  EXPECT_TRUE(PlatformLockQuery().ProcessesHolding(folder / "bin" / "x").empty());
}

// A program running from the folder and a library mapped from it hold the folder as much as a
// working folder does, even with no descriptor open there.
TEST(LockDiagnosisLinux, ListsAProgramRunningFromTheFolderAndAMappedFile) {
  for (const testing::HoldKind kind :
       {testing::HoldKind::kProgramImage, testing::HoldKind::kMappedFile}) {
    SCOPED_TRACE(testing::HoldKindName(kind));
    TempInstall install;
    const fs::path folder = install / "engine";
    testing::HoldingProcess holder(kind, folder / "bin");
    ASSERT_TRUE(holder.Holding());

    DiagnoseLocks(folder);
    const std::vector<std::string> lines = DiagnosisLines();
    // Only the count line and the start of the first process line are checked; the executable
    // depends on the hold kind.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  [Lock Check] Found 1 process(es) locking path: " + PathToUtf8(folder));
    // rfind from position 0 returns 0 only when lines[2] starts with the given prefix.
    EXPECT_EQ(lines[2].rfind("    - PID: " + std::to_string(holder.pid()) + " | Exe: ", 0), 0u)
        << lines[2];
  }
}

TEST(LockDiagnosisLinux, EndedProcessHasNoExecutable) {
  // The child exits at once and is reaped, so its /proc entry is gone and the exe link cannot be
  // read.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  ASSERT_GT(pid, 0);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(PlatformLockQuery().ExecutablePath(static_cast<uint64_t>(pid)), "");
}
#endif

}  // namespace
}  // namespace quellix
