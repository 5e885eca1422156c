/*
 * Linux tests for ExecutableSuffix and StartDetachedProgram. The success case starts a shell
 * script that writes what it observed into a report file, then reads the report and checks it. The
 * failure cases are parameterised over ways to make the program path unstartable, each paired with
 * the errno expected in the system error that comes back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "common/process/process.h"
#include "tests/support/child_process.h"
#include "tests/support/named_case.h"

namespace quellix {
namespace {

using testing::PrintTo;

using testing::WriteFile;

void MakeProgram(const std::filesystem::path& path) { ASSERT_TRUE(MakeExecutable(path).ok()); }

TEST(DetachedStartTest, OwnProgramsHaveNoSuffixHere) { EXPECT_EQ(ExecutableSuffix(), ""); }

TEST(DetachedStartTest, StartsDetachedWithoutArgumentsOrOurDescriptors) {
  testing::TempDir dir;
  const std::filesystem::path report = dir / "report.txt";
  // Records what the started program saw: argument count, parent, session, where its standard
  // output goes and whether a descriptor of ours leaked into it.
  const int probe_fd = dup(STDERR_FILENO);
  // probe_fd is a fresh duplicate of standard error, kept open across the start. The script checks
  // whether that number exists in its own /proc fd table, so "yes" would mean one of our
  // descriptors was inherited.
  ASSERT_GE(probe_fd, 0);
  // The report records $# (the argument count), the parent pid, the session id (field 6 of /proc
  // stat) and the target of descriptor 1. It is written to a .tmp file and renamed, so the reader
  // never sees a half-written line.
  WriteFile(dir / "program",
            "#!/bin/sh\n"
            "leak=no; [ -e /proc/$$/fd/" +
                std::to_string(probe_fd) +
                " ] && leak=yes\n"
                "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                "echo \"$# $PPID $sid $(readlink /proc/$$/fd/1) $leak $(pwd)\" > '" +
                report.string() + ".tmp'\nmv '" + report.string() + ".tmp' '" + report.string() +
                "'\n");
  MakeProgram(dir / "program");

  const Status started = StartDetachedProgram(dir / "program");
  // probe_fd is closed only after the start, so it was open while the program started.
  close(probe_fd);
  ASSERT_TRUE(started.ok()) << started.message();

  std::string seen;
  // A detached program cannot be waited for as a child, so the test waits for its report instead.
  ASSERT_TRUE(testing::WaitForFileContent(report, &seen));
  std::istringstream fields(seen);
  int argument_count = -1;
  pid_t parent = 0;
  pid_t session = 0;
  std::string stdout_target, leak, cwd;
  fields >> argument_count >> parent >> session >> stdout_target >> leak >> cwd;
  EXPECT_EQ(argument_count, 0);
  // A parent other than us and a different session id show that the program was detached from this
  // process.
  EXPECT_NE(parent, getpid());
  EXPECT_NE(session, getsid(0));
  EXPECT_EQ(stdout_target, "/dev/null");
  EXPECT_EQ(leak, "no");
  // The working directory is inherited rather than set.
  EXPECT_EQ(cwd, std::filesystem::current_path().string());
}

struct FailureCase {
  const char* name;
  // Prepares dir/program so that it cannot be started.
  void (*prepare)(const std::filesystem::path& program);
  int expected_error;
};

class DetachedStartFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DetachedStartFailureTest, ReportsTheSystemError) {
  testing::TempDir dir;
  // Each case prepares a path inside a fresh temporary folder, so "Missing" needs no preparation.
  GetParam().prepare(dir / "program");
  const Status started = StartDetachedProgram(dir / "program");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().category, ErrorCategory::kSystem);
  EXPECT_EQ(started.error().code, GetParam().expected_error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetachedStartFailureTest,
    ::testing::Values(FailureCase{"Missing", [](const auto&) {}, ENOENT},
                      FailureCase{"NotExecutable",
                                  [](const auto& p) { WriteFile(p, "#!/bin/sh\nexit 0\n"); },
                                  EACCES},
                      FailureCase{"Folder",
                                  [](const auto& p) { std::filesystem::create_directories(p); },
                                  EACCES},
                      FailureCase{"NotAProgram",
                                  [](const auto& p) {
                                    // The file begins with the ELF magic and is marked executable,
                                    // so the system tries to load it and rejects the header with
                                    // ENOEXEC rather than EACCES.
                                    WriteFile(p,
                                              "\x7F"
                                              "ELF but not a program");
                                    MakeProgram(p);
                                  },
                                  ENOEXEC}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

}  // namespace
}  // namespace quellix
