#include "launcher/install/checksum_manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// Published SHA-256 test vectors, so no case leans on the code under test.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kAbcUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string kWrong = "0000000000000000000000000000000000000000000000000000000000000000";

struct ManifestCase {
  const char* label;
  std::optional<std::string> manifest;  // none: no "checksums.txt" at all
  bool full;
  bool metadata;
};

// The folder every case checks: a.txt, sub/b.txt, version.txt and Version.txt hold "abc";
// empty.txt is empty; folder/ is a folder; ../outside.txt (beside the folder) holds "abc" too.
class ChecksumManifestTest : public ::testing::Test {
 protected:
  ChecksumManifestTest() {
    for (const char* name : {"a.txt", "sub/b.txt", "version.txt", "Version.txt"})
      WriteFile(Dir() / name, "abc");
    WriteFile(Dir() / "empty.txt", "");
    fs::create_directories(Dir() / "folder");
    WriteFile(work_ / "outside.txt", "abc");
  }
  fs::path Dir() const { return work_ / "engine"; }

  TempDir work_;
};

TEST_F(ChecksumManifestTest, BothModesFollowEveryParsingRule) {
  const std::string outside = (work_ / "outside.txt").string();
  const ManifestCase cases[] = {
      {"two spaces", kAbc + "  a.txt\n", true, true},
      {"space asterisk", kAbc + " *a.txt\n", true, true},
      {"tab", kAbc + "\ta.txt\n", true, true},
      {"CRLF", kAbc + "  a.txt\r\n" + kAbc + "  sub/b.txt\r\n", true, true},
      {"no final line end", kAbc + "  a.txt", true, true},
      {"backslash separators", kAbc + "  sub\\b.txt\n", true, true},
      {"upper-case digest", kAbcUpper + "  a.txt\n", true, true},
      {"wrong digest", kWrong + "  a.txt\n", false, true},
      {"digest alone", kAbc + "\n", false, false},
      {"digest and separator alone", kAbc + "  \n", false, false},
      {"blank lines", "\n\r\n" + kAbc + "  a.txt\n\n", true, true},
      {"a line of spaces", kAbc + "  a.txt\n   \n", false, false},
      {"version.txt with a wrong digest", kWrong + "  version.txt\n", true, true},
      {"version.txt below a folder", kWrong + "  sub/version.txt\n", true, true},
      {"Version.txt is an ordinary file", kWrong + "  Version.txt\n", false, true},
      {"missing file", kAbc + "  nope.txt\n" + kAbc + "  a.txt\n", false, false},
      {"empty file", kEmpty + "  empty.txt\n", true, false},
      {"folder listed as a file", kAbc + "  folder\n", false, false},
      {"byte-order mark", "\xef\xbb\xbf" + kAbc + "  a.txt\n", false, true},
      {"zero-byte manifest", "", true, true},
      {"no manifest", std::nullopt, false, false},
      {"trailing space kept", kAbc + "  a.txt \n", false, false},
      {"climbing back inside", kAbc + "  sub/../a.txt\n", true, true},
      {"climbing out", kAbc + "  ../outside.txt\n", false, false},
      {"absolute path", kAbc + "  " + outside + "\n", false, false},
      {"drive path", kAbc + "  C:/a.txt\n", false, false},
  };
  for (const ManifestCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(Dir() / "checksums.txt");
    if (c.manifest) WriteFile(Dir() / "checksums.txt", *c.manifest);
    EXPECT_EQ(VerifyChecksums(Dir(), true), c.full) << "full mode";
    EXPECT_EQ(VerifyChecksums(Dir(), false), c.metadata) << "metadata mode";
  }
}

TEST_F(ChecksumManifestTest, AFolderNamedLikeTheManifestFails) {
  fs::create_directories(Dir() / "checksums.txt");
  EXPECT_FALSE(VerifyChecksums(Dir(), true));
  EXPECT_FALSE(VerifyChecksums(Dir(), false));
}

TEST_F(ChecksumManifestTest, AMissingFolderFails) {
  EXPECT_FALSE(VerifyChecksums(work_ / "nowhere", true));
  EXPECT_FALSE(VerifyChecksums(work_ / "nowhere", false));
}

#ifndef _WIN32
// A failure early in the manifest must not stop the check: a named pipe listed after it is only
// drained when the checker goes on to hash it. (POSIX FIFOs have no file-system form on Windows.)
TEST_F(ChecksumManifestTest, FullModeHashesEveryFileAfterAFailure) {
  const fs::path pipe = Dir() / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  WriteFile(Dir() / "checksums.txt", kAbc + "  nope.txt\n" + kAbc + "  pipe\n");

  std::atomic<bool> served{false};
  std::thread writer([&] {
    const int fd = open(pipe.c_str(), O_WRONLY);  // waits for a reader
    if (fd < 0) return;
    served = write(fd, "abc", 3) == 3;
    close(fd);
  });
  const bool result = VerifyChecksums(Dir(), true);
  const bool pipe_was_hashed = served.load();
  // Frees a writer still waiting, and stays open until it is done so its write cannot fail.
  const int reader = pipe_was_hashed ? -1 : open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) close(reader);

  EXPECT_FALSE(result);
  EXPECT_TRUE(pipe_was_hashed);
}
#endif

}  // namespace
}  // namespace quellix
