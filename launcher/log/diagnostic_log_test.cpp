/*
 * Tests what the diagnostic log's channels leave in the file: prefixes, CRLF line ends, a
 * byte-order mark only when the file is empty, cutting back by the host channel alone, the copy of
 * UpdatePaths lines to the debugger stream, and silent loss when the log cannot be opened. Each
 * test starts from a TempInstall and reads the log by its relative name.
 */
#include "launcher/log/diagnostic_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/log/debug_stream.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::ReadFile;
using testing::TempInstall;
using testing::WriteFile;

constexpr char kBom[] = "\xEF\xBB\xBF";

TEST(DiagnosticLog, ChannelsWritePrefixedCrlfLinesAfterAByteOrderMark) {
  TempInstall install;
  LogHost("[WndProc] hello");
  LogUpdatePaths("swap");
  LogStrategy("strategy");
  LogDownloader("down");
  LogUpdateManager("manager");
  EXPECT_EQ(ReadFile(kDiagnosticLogName),
            std::string(kBom) +
                "[WndProc] hello\r\n[UpdatePaths] swap\r\n[Strategy] strategy\r\n"
                "[Downloader] down\r\n[UpdateManager] manager\r\n");
}

TEST(DiagnosticLog, MessagesWithLineEndsAndNonAsciiTextAreWrittenAsGiven) {
  TempInstall install;
  // The embedded newline becomes CRLF too, and the multi-byte UTF-8 bytes pass through unchanged.
  LogStrategy("first\nsecond \xE5\xBC\x95\xE6\x93\x8E");
  EXPECT_EQ(ReadFile(kDiagnosticLogName),
            std::string(kBom) + "[Strategy] first\r\nsecond \xE5\xBC\x95\xE6\x93\x8E\r\n");
}

TEST(DiagnosticLog, ExistingNonEmptyFileGetsNoSecondByteOrderMark) {
  TempInstall install;
  WriteFile(kDiagnosticLogName, "old\r\n");
  LogDownloader("new");
  EXPECT_EQ(ReadFile(kDiagnosticLogName), "old\r\n[Downloader] new\r\n");
}

TEST(DiagnosticLog, HostChannelCutsBackOnlyPastTheLimit) {
  TempInstall install;
  // Exactly at the limit is not past it, because the check is size > limit. The line is appended,
  // and the non-empty file gets no mark: 5242880 + 20 = 5242900 bytes.
  WriteFile(kDiagnosticLogName, std::string(kDiagnosticLogLimit, 'x'));
  LogHost("[WndProc] at limit");
  const std::string at_limit = ReadFile(kDiagnosticLogName);
  EXPECT_EQ(at_limit.size(), kDiagnosticLogLimit + std::string("[WndProc] at limit\r\n").size());

  // Now one byte and more past the limit: the next host line leaves banner + that line only.
  LogHost("[WndProc] after");
  // At 5242900 bytes the file is past the limit, so "wb" empties it. The empty file then gets the
  // mark and the banner, and the line is appended after them.
  EXPECT_EQ(ReadFile(kDiagnosticLogName),
            std::string(kBom) + kLogTruncatedBanner + "\r\n[WndProc] after\r\n");
}

TEST(DiagnosticLog, OtherChannelsNeverTruncate) {
  TempInstall install;
  // One byte past the limit, yet these channels append without checking the size.
  WriteFile(kDiagnosticLogName, std::string(kDiagnosticLogLimit + 1, 'x'));
  LogStrategy("s");
  LogUpdatePaths("u");
  EXPECT_EQ(ReadFile(kDiagnosticLogName).size(),
            kDiagnosticLogLimit + 1 + std::string("[Strategy] s\r\n[UpdatePaths] u\r\n").size());
}

TEST(DiagnosticLog, UpdatePathsLinesAreCopiedToTheDebuggerStream) {
  TempInstall install;
  std::vector<std::string> seen;
  SetDebugStreamSinkForTesting([&](std::string_view text) { seen.emplace_back(text); });
  LogUpdatePaths("Attempt 1");
  LogStrategy("not copied");
  // An empty function restores the platform stream, so later tests are not captured.
  SetDebugStreamSinkForTesting({});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "[UpdatePaths] Attempt 1\n");
}

TEST(DiagnosticLog, UnwritableLogIsDroppedSilently) {
  TempInstall install;
  // file_size fails for a folder, so no cutting back is tried, and fopen fails, so each line is
  // dropped.
  std::filesystem::create_directory(kDiagnosticLogName);  // a folder in the file's place
  LogHost("[WndProc] lost");
  LogStrategy("lost");
  EXPECT_TRUE(std::filesystem::is_directory(kDiagnosticLogName));
}

}  // namespace
}  // namespace quellix
