/*
 * Each case fills a fresh staging folder and returns the verdict and log lines that verifying it
 * must give; the test compares both, the lines exactly and in order. The cases cover manifest
 * forms the updater dialect accepts, entries that fail one by one, and a manifest that is missing,
 * unopenable or unreadable. The pipe and /proc cases rely on POSIX and Linux.
 */
#include "updater/staging_verify.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "updater/updater_test_util.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

using testing::DigestOf;
using testing::ManifestLine;
using testing::WriteFile;

// Each byte goes through unsigned char because std::toupper takes only values an unsigned char can
// hold, or EOF.
std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// What a staging folder should produce: the verdict and the log lines, in order.
struct Expectation {
  bool passes;
  // Compared whole, so one extra line or a different order fails the case.
  std::vector<std::string> log_lines;
};

struct VerifyCase {
  const char* name;
  // Fills the staging folder and says what verifying it must give.
  std::function<Expectation(const std::filesystem::path& staging)> prepare;
};

class VerifyStagingFilesTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyStagingFilesTest, VerdictAndLogLines) {
  testing::TempDir dir;
  const std::filesystem::path staging = dir / "staging";
  std::filesystem::create_directories(staging);
  // The folder is filled before the log exists. The log sits beside the staging folder, so a case
  // that removes that folder still leaves the log writable.
  const Expectation expected = GetParam().prepare(staging);
  const UpdaterLog log(dir / "updater.log");

  EXPECT_EQ(VerifyStagingFiles(staging, log), expected.passes);
  EXPECT_EQ(testing::ReadLogLines(log.path()), expected.log_lines);
}

// Two files, one of them in a subfolder; the manifest written by the caller.
void WriteTwoFiles(const std::filesystem::path& staging) {
  WriteFile(staging / "QuellixLauncher", "launcher binary v2");
  WriteFile(staging / "lib" / "core.so", "core library v2");
}

Expectation Passes() { return {true, {}}; }

INSTANTIATE_TEST_SUITE_P(
    Cases, VerifyStagingFilesTest,
    ::testing::Values(
        VerifyCase{"AllSeparatorForms",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // The last two lines pass " *" and a tab as separators. Listing lib/core.so
                     // twice shows that a duplicate entry is simply verified again.
                     WriteFile(s / "checksums.txt",
                               ManifestLine(DigestOf(s / "QuellixLauncher"), "QuellixLauncher") +
                                   ManifestLine(DigestOf(s / "lib/core.so"), "lib/core.so", " *") +
                                   ManifestLine(DigestOf(s / "lib/core.so"), "lib/core.so", "\t"));
                     return Passes();
                   }},
        VerifyCase{"CrLfLineEndsAndBlankLines",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // The leading empty CRLF line and the empty line between entries must be
                     // skipped, and no \r may stay on a path.
                     WriteFile(s / "checksums.txt", "\r\n" + DigestOf(s / "QuellixLauncher") +
                                                        "  QuellixLauncher\r\n\r\n" +
                                                        DigestOf(s / "lib/core.so") +
                                                        "  lib/core.so\r\n");
                     return Passes();
                   }},
        VerifyCase{"UpperCaseDigests",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // Digests are compared ignoring case, so upper-case hex matches the computed
                     // lower-case digest.
                     WriteFile(
                         s / "checksums.txt",
                         ManifestLine(Upper(DigestOf(s / "QuellixLauncher")), "QuellixLauncher") +
                             ManifestLine(Upper(DigestOf(s / "lib/core.so")), "lib/core.so"));
                     return Passes();
                   }},
        VerifyCase{"BackslashPathsAndTrailingBlanks",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // The backslash must count as a separator and the trailing blanks and tab
                     // must be dropped, or the entry would name a missing file.
                     WriteFile(s / "checksums.txt",
                               DigestOf(s / "lib/core.so") + "  lib\\core.so \t \n");
                     return Passes();
                   }},
        VerifyCase{"DigestOnlyLinesAreIgnored",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // Lines with a digest but no path, even one followed by " * \t", and a line
                     // of spaces are not entries, so only QuellixLauncher is checked.
                     WriteFile(
                         s / "checksums.txt",
                         std::string(64, 'f') + "\n" +
                             ManifestLine(DigestOf(s / "QuellixLauncher"), "QuellixLauncher") +
                             std::string(64, '0') + " * \t\n" + "    \n");
                     return Passes();
                   }},
        VerifyCase{"OnlyDigestOnlyLinesPass",
                   [](const auto& s) {
                     // With no entry at all nothing can fail, so this passes.
                     WriteFile(s / "checksums.txt",
                               std::string(64, 'a') + "\n" + std::string(64, 'b') + "\r\n");
                     return Passes();
                   }},
        VerifyCase{"EmptyManifestPasses",
                   [](const auto& s) {
                     // An empty manifest passes verification too; ReadStagedFileList is the step
                     // that refuses a manifest listing nothing.
                     WriteFile(s / "checksums.txt", "");
                     return Passes();
                   }},
        VerifyCase{"VersionFileIsVerifiedToo",
                   [](const auto& s) {
                     // A wrong digest for version.txt fails like any file's, and the log shows the
                     // listed digest beside the computed one.
                     WriteFile(s / "version.txt", "2.0.0");
                     const std::string wrong(64, 'c');
                     WriteFile(s / "checksums.txt", ManifestLine(wrong, "version.txt"));
                     return Expectation{false,
                                        {"[Verify] Hash mismatch for: version.txt (Expected: " +
                                         wrong + ", Actual: " + DigestOf(s / "version.txt") + ")"}};
                   }},
        VerifyCase{"MissingFileAndWrongDigestEachLogged",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // Every line carries the launcher's digest. gone.dll is missing, lib/core.so
                     // mismatches and QuellixLauncher passes, so two lines appear in manifest
                     // order and checking continues past each failure.
                     const std::string wrong = DigestOf(s / "QuellixLauncher");
                     WriteFile(s / "checksums.txt", ManifestLine(wrong, "gone.dll") +
                                                        ManifestLine(wrong, "lib/core.so") +
                                                        ManifestLine(wrong, "QuellixLauncher"));
                     return Expectation{
                         false,
                         {"[Verify] Missing file: gone.dll",
                          "[Verify] Hash mismatch for: lib/core.so (Expected: " + wrong +
                              ", Actual: " + DigestOf(s / "lib/core.so") + ")"}};
                   }},
        VerifyCase{"FolderListedAsFile",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // lib exists but is a folder, so it is never hashed, and the entry fails as
                     // unhashable rather than missing.
                     WriteFile(s / "checksums.txt", ManifestLine(std::string(64, 'a'), "lib"));
                     return Expectation{false, {"[Verify] Failed to compute hash for: lib"}};
                   }},
        VerifyCase{"PipeListedAsFileDoesNotBlock",
                   [](const auto& s) {
                     // A FIFO with no writer would block a read. It is not a regular file, so it
                     // is never opened for hashing and the case ends at once.
                     EXPECT_EQ(mkfifo((s / "pipe").c_str(), 0600), 0);
                     WriteFile(s / "checksums.txt", ManifestLine(std::string(64, 'a'), "pipe"));
                     return Expectation{false, {"[Verify] Failed to compute hash for: pipe"}};
                   }},
        VerifyCase{"PathsOutsideTheFolderCountAsMissing",
                   [](const auto& s) {
                     // Real files with the right digests, but outside the staging folder.
                     WriteFile(s.parent_path() / "outside.txt", "outside");
                     // The digests match, so only the path check can fail these entries, and each
                     // is logged as missing.
                     const std::string digest = DigestOf(s.parent_path() / "outside.txt");
                     const std::string absolute = (s.parent_path() / "outside.txt").string();
                     WriteFile(s / "checksums.txt",
                               ManifestLine(digest, "../outside.txt") +
                                   ManifestLine(digest, absolute) +
                                   ManifestLine(digest, "lib/../../outside.txt"));
                     return Expectation{false,
                                        {"[Verify] Missing file: ../outside.txt",
                                         "[Verify] Missing file: " + absolute,
                                         "[Verify] Missing file: lib/../../outside.txt"}};
                   }},
        VerifyCase{"FileInPlaceOfAFolderCountsAsMissing",
                   [](const auto& s) {
                     WriteTwoFiles(s);
                     // QuellixLauncher is a file, so a path below it reports not-a-directory,
                     // which counts as missing rather than unhashable.
                     WriteFile(s / "checksums.txt",
                               ManifestLine(std::string(64, 'a'), "QuellixLauncher/inner"));
                     return Expectation{false, {"[Verify] Missing file: QuellixLauncher/inner"}};
                   }},
        VerifyCase{
            "NoManifest",
            [](const auto& s) {
              WriteTwoFiles(s);
              return Expectation{false, {"[Verify] No checksums.txt found. Failing verification."}};
            }},
        VerifyCase{"ManifestIsAFolder",
                   [](const auto& s) {
                     // A folder named checksums.txt exists, so the expected line is the one for a
                     // manifest that cannot be opened, not the one for a missing manifest.
                     std::filesystem::create_directories(s / "checksums.txt");
                     return Expectation{false, {"[Verify] Failed to open checksums.txt"}};
                   }},
        VerifyCase{"ManifestThatCannotBeReadToItsEnd",
                   [](const auto& s) {
                     // Opens like a file, but reading at offset 0 fails with EIO.
                     std::filesystem::create_symlink("/proc/self/mem", s / "checksums.txt");
                     // No entry is ever verified, yet the verdict is false because the manifest
                     // did not read to its end.
                     return Expectation{false, {"[Verify] Failed to read checksums.txt"}};
                   }},
        VerifyCase{
            "StagingFolderMissing",
            [](const auto& s) {
              // Without the staging folder, the manifest is reported with the same line as when
              // only the manifest is absent.
              std::filesystem::remove_all(s);
              return Expectation{false, {"[Verify] No checksums.txt found. Failing verification."}};
            }}),
    testing::CaseName());

}  // namespace
}  // namespace quellix::updater
