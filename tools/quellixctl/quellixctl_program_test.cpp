// The built quellixctl, run as a child process in a folder of its own, as a user would run it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace quellix::ctl {
namespace {

using quellix::testing::HttpTestServer;
using quellix::testing::ReadFile;
using quellix::testing::ServedFile;
using quellix::testing::TempDir;
using quellix::testing::WriteFile;

// exit_code stays -1 when the child did not exit normally, for example when it was killed by a
// signal.
struct CtlRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Forks and execs the built program with `cwd` as its working directory. Its stdout and stderr are
// captured in ".out" and ".err" inside that folder and read back after it ends. The child exits
// with 125, 126 or 127 when redirecting, changing directory or exec fails, so those setup failures
// show up as distinct exit codes.
CtlRun RunCtl(const std::filesystem::path& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> argv_storage = {QUELLIXCTL_PROGRAM};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_storage and are built before fork, so the child's copy of memory
  // holds valid strings for execv.
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string out_path = (cwd / ".out").string();
  const std::string err_path = (cwd / ".err").string();

  const pid_t child = fork();
  if (child == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Descriptors 1 and 2 are replaced before exec, so the program writes straight into the files.
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  // waitpid is retried when interrupted, so the status read below is always the child's real one.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  CtlRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(out_path);
  run.err = ReadFile(err_path);
  return run;
}

// The digest of the served "package bytes"; a download is only accepted against one.
const char kPackageSha256[] = "2e547448dcd0f2fcd9dbc386d33f1553369883451898177559bcf3e3b1083d16";

// "new" and "dir" do not exist beforehand; the download has to create the destination's parent
// folders itself.
TEST(QuellixctlProgramTest, DownloadMakesTheDestinationFolder) {
  TempDir dir;
  HttpTestServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  server.Serve("/pkg.zip", ServedFile::Bytes("package bytes"));
  const CtlRun run = RunCtl(dir.path(), {"download", server.Url("/pkg.zip"), "new/dir/pkg.zip",
                                         "--sha256", kPackageSha256});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "new" / "dir" / "pkg.zip"), "package bytes");
}

TEST(QuellixctlProgramTest, DownloadFailuresAreSaidInPlainWords) {
  TempDir dir;
  HttpTestServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  server.Serve("/pkg.zip", ServedFile::Bytes("package bytes"));

  WriteFile(dir / "a-file", "");
  // The parent "a-file" is a regular file, so making the folder fails. This is exit 1, a failed
  // operation rather than a usage error.
  const CtlRun below_file = RunCtl(dir.path(), {"download", server.Url("/pkg.zip"),
                                                "a-file/pkg.zip", "--sha256", kPackageSha256});
  EXPECT_EQ(below_file.exit_code, 1);
  EXPECT_NE(below_file.err.find("quellixctl: cannot create the folder a-file: "), std::string::npos)
      << below_file.err;

  // A folder occupying the part file's name makes the part file impossible to open.
  std::filesystem::create_directories(dir / "pkg.zip.part");  // the part file cannot be made
  const CtlRun no_part = RunCtl(
      dir.path(), {"download", server.Url("/pkg.zip"), "pkg.zip", "--sha256", kPackageSha256});
  EXPECT_EQ(no_part.exit_code, 1);
  EXPECT_NE(
      no_part.err.find("quellixctl: cannot create the part file pkg.zip.part: Is a directory"),
      std::string::npos)
      << no_part.err;
  // The downloader's log wording must not reach the user.
  EXPECT_EQ(no_part.err.find("CreateFileW"), std::string::npos) << no_part.err;
}

// An existing folder and a name ending in a slash are both refused with the usage code 2.
TEST(QuellixctlProgramTest, DownloadToAFolderIsRefusedBeforeFetching) {
  TempDir dir;
  HttpTestServer server;
  ASSERT_TRUE(server.Start()) << server.error();
  server.Serve("/pkg.zip", ServedFile::Bytes("package bytes"));
  std::filesystem::create_directories(dir / "existing");
  for (const char* destination : {"existing", "out/"}) {
    const CtlRun run = RunCtl(dir.path(), {"download", server.Url("/pkg.zip"), destination});
    EXPECT_EQ(run.exit_code, 2) << destination;
    EXPECT_NE(run.err.find("quellixctl: DEST must name a file, not a folder: " +
                           std::string(destination)),
              std::string::npos)
        << run.err;
  }
  // Nothing is created on refusal: no part file next to the folder and no "out" folder.
  EXPECT_FALSE(std::filesystem::exists(dir / "existing.part"));
  EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// An unknown option is a usage error (2); a bad or empty install folder is a failed operation (1).
TEST(QuellixctlProgramTest, UsageAndFolderErrorsSayWhatIsWrong) {
  TempDir dir;
  const CtlRun unknown = RunCtl(dir.path(), {"apply", "--bsae", "x"});
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_NE(unknown.err.find("quellixctl: unknown option --bsae"), std::string::npos)
      << unknown.err;

  const CtlRun missing = RunCtl(dir.path(), {"apply", "--base", "nowhere"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("quellixctl: nowhere is not a folder"), std::string::npos)
      << missing.err;

  const CtlRun empty = RunCtl(dir.path(), {"apply", "--base", ""});
  EXPECT_EQ(empty.exit_code, 1);
  EXPECT_NE(empty.err.find("quellixctl: the install folder name is empty"), std::string::npos)
      << empty.err;
}

}  // namespace
}  // namespace quellix::ctl
