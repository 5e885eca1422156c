#include "common/checksums/checksum_lines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"

namespace quellix::checksums {
namespace {

using testing::PrintTo;

struct Expected {
  LineKind kind = LineKind::kIgnored;
  std::string digest;
  std::string path;
};

Expected Entry(std::string digest, std::string path) {
  return {LineKind::kEntry, std::move(digest), std::move(path)};
}
const Expected kIgnored{LineKind::kIgnored, "", ""};
const Expected kMalformed{LineKind::kMalformed, "", ""};

// One line through the three dialects, side by side: the rows where the columns differ are the
// differences each reader wants.
struct DialectCase {
  const char* name;
  std::string line;
  Expected launcher;
  Expected orphans;
  Expected updater;
};

class ChecksumDialectsTest : public ::testing::TestWithParam<DialectCase> {};

TEST_P(ChecksumDialectsTest, EachDialectReadsTheLineItsWay) {
  const DialectCase& c = GetParam();
  for (const auto& [dialect, expected] :
       {std::pair{Dialect::kLauncherVerify, c.launcher}, std::pair{Dialect::kOrphanList, c.orphans},
        std::pair{Dialect::kUpdaterVerify, c.updater}}) {
    SCOPED_TRACE(static_cast<int>(dialect));
    const ChecksumLine parsed = ParseChecksumLine(c.line, dialect);
    EXPECT_EQ(parsed.kind, expected.kind);
    EXPECT_EQ(parsed.digest, expected.digest);
    EXPECT_EQ(parsed.path, expected.path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChecksumDialectsTest,
    ::testing::Values(
        // Read alike by all three.
        DialectCase{"TwoSpaces", "d1  a.txt", Entry("d1", "a.txt"), Entry("d1", "a.txt"),
                    Entry("d1", "a.txt")},
        DialectCase{"BinaryMark", "d1 *a.txt", Entry("d1", "a.txt"), Entry("d1", "a.txt"),
                    Entry("d1", "a.txt")},
        DialectCase{"Tab", "d1\ta.txt", Entry("d1", "a.txt"), Entry("d1", "a.txt"),
                    Entry("d1", "a.txt")},
        DialectCase{"LineEnds", "d1  a.txt\r\n\r", Entry("d1", "a.txt"), Entry("d1", "a.txt"),
                    Entry("d1", "a.txt")},
        DialectCase{"NoDigest", " a.txt", Entry("", "a.txt"), Entry("", "a.txt"),
                    Entry("", "a.txt")},
        DialectCase{"ByteOrderMarkStaysInTheDigest",
                    "\xEF\xBB\xBF"
                    "d1  a.txt",
                    Entry("\xEF\xBB\xBF"
                          "d1",
                          "a.txt"),
                    Entry("\xEF\xBB\xBF"
                          "d1",
                          "a.txt"),
                    Entry("\xEF\xBB\xBF"
                          "d1",
                          "a.txt")},
        DialectCase{"AsteriskInsideThePath", "d1  a*b", Entry("d1", "a*b"), Entry("d1", "a*b"),
                    Entry("d1", "a*b")},
        DialectCase{"MixedSeparatorRun", "d1 \t* *\tlib/a.so", Entry("d1", "lib/a.so"),
                    Entry("d1", "lib/a.so"), Entry("d1", "lib/a.so")},
        DialectCase{"InnerSpaces", "d1  my file.txt", Entry("d1", "my file.txt"),
                    Entry("d1", "my file.txt"), Entry("d1", "my file.txt")},
        DialectCase{"DigestCaseKept", "ABCDEF  x", Entry("ABCDEF", "x"), Entry("ABCDEF", "x"),
                    Entry("ABCDEF", "x")},
        DialectCase{"Blank", "", kIgnored, kIgnored, kIgnored},
        DialectCase{"OnlyLineEnds", "\r\n\r", kIgnored, kIgnored, kIgnored},
        // Names that are not UTF-8 read as the extractor names the files: one U+FFFD a bad byte.
        DialectCase{"InvalidUtf8Name", "d1  caf\xE9/\xFF.bin",
                    Entry("d1", "caf\xEF\xBF\xBD/\xEF\xBF\xBD.bin"),
                    Entry("d1", "caf\xEF\xBF\xBD/\xEF\xBF\xBD.bin"),
                    Entry("d1", "caf\xEF\xBF\xBD/\xEF\xBF\xBD.bin")},
        DialectCase{"Utf8Name", "d1  caf\xC3\xA9.bin", Entry("d1", "caf\xC3\xA9.bin"),
                    Entry("d1", "caf\xC3\xA9.bin"), Entry("d1", "caf\xC3\xA9.bin")},
        // A line without a path: the launcher's check fails on it, the others pass it by.
        DialectCase{"DigestOnly", "digestonly", kMalformed, kIgnored, kIgnored},
        DialectCase{"OnlyBlanks", "   ", kMalformed, kIgnored, kIgnored},
        DialectCase{"OnlyMarks", "d1  **", kMalformed, kIgnored, kIgnored},
        DialectCase{"SeparatorThenLineEnd", "d1 \r", kMalformed, kIgnored, kIgnored},
        // Trailing blanks: kept by the launcher, trimmed by the other two.
        DialectCase{"TrailingBlanks", "d1  dir/a b.txt \t", Entry("d1", "dir/a b.txt \t"),
                    Entry("d1", "dir/a b.txt"), Entry("d1", "dir/a b.txt")},
        // Separators and "./": only the orphan list normalises, so two manifests compare.
        DialectCase{"Backslashes", "d1  sub\\a.txt", Entry("d1", "sub\\a.txt"),
                    Entry("d1", "sub/a.txt"), Entry("d1", "sub\\a.txt")},
        DialectCase{"DotSlash", "d1  ./a.txt", Entry("d1", "./a.txt"), Entry("d1", "a.txt"),
                    Entry("d1", "./a.txt")},
        DialectCase{"DotSlashThenMarks", "d1  ./* a.txt", Entry("d1", "./* a.txt"),
                    Entry("d1", "a.txt"), Entry("d1", "./* a.txt")},
        DialectCase{"NothingAfterDotSlash", "d1  ./ ", Entry("d1", "./ "), kIgnored,
                    Entry("d1", "./")}),
    ::testing::PrintToStringParamName());

TEST(ChecksumLineTest, KeepsBytesAfterANul) {
  EXPECT_EQ(ParseChecksumLine(std::string("d1  a\0b", 7), Dialect::kLauncherVerify).path,
            std::string("a\0b", 3));
}

std::vector<std::string> PathsOf(const std::filesystem::path& manifest, Status* status) {
  std::vector<std::string> paths;
  *status = ReadChecksumFile(manifest, Dialect::kLauncherVerify, [&](const ChecksumLine& line) {
    paths.push_back(line.kind == LineKind::kEntry ? line.path : "-");
  });
  return paths;
}

TEST(ReadChecksumFileTest, DeliversEveryLineInOrder) {
  testing::TempDir dir;
  // Long enough to cross the read blocks, with a line split between two of them.
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string path = "folder/file-number-" + std::to_string(i) + ".bin";
    text += "0123456789abcdef  " + path + "\r\n";
    expected.push_back(path);
    if (i % 1000 == 0) {
      text += "\n";
      expected.push_back("-");
    }
  }
  text += "d1  last-without-line-end";
  expected.push_back("last-without-line-end");
  testing::WriteFile(dir / "checksums.txt", text);

  Status status;
  EXPECT_EQ(PathsOf(dir / "checksums.txt", &status), expected);
  EXPECT_TRUE(status.ok());
}

TEST(ReadChecksumFileTest, AHugeLineIsReadInTimeProportionalToItsLength) {
  testing::TempDir dir;
  // 64 MiB without a line end: a reader that looks through all it holds for each new block
  // spends minutes on this; one pass takes well under a second.
  std::string text = "d1  ";
  text.append(size_t{64} << 20, 'a');
  testing::WriteFile(dir / "checksums.txt", text);

  const auto started = std::chrono::steady_clock::now();
  Status status;
  const std::vector<std::string> paths = PathsOf(dir / "checksums.txt", &status);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_TRUE(status.ok());
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].size(), size_t{64} << 20);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Instrumented builds read this many bytes many times slower, and under load a single pass can
  // take longer than the limit there; they check the reading's memory and threads, this build its
  // pace.
  EXPECT_LT(took, std::chrono::seconds(10));
#else
  (void)took;
#endif
}

TEST(ReadChecksumFileTest, SaysWhyNothingWasRead) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "folder" / "checksums.txt");
  const struct {
    std::filesystem::path manifest;
    ReadFailure failure;
  } cases[] = {
      {dir / "missing" / "checksums.txt", ReadFailure::kMissing},
      {dir / "folder" / "checksums.txt", ReadFailure::kUnopenable},
  };
  for (const auto& c : cases) {
    Status status;
    EXPECT_TRUE(PathsOf(c.manifest, &status).empty());
    ASSERT_FALSE(status.ok()) << c.manifest;
    EXPECT_EQ(status.error().code, static_cast<int>(c.failure)) << c.manifest;
  }
}

}  // namespace
}  // namespace quellix::checksums
