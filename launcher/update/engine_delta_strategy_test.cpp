/*
 * Tests the delta strategy inside a temporary install: preparing staging from the installed
 * engine, pruning files that the old manifest lists but the new one drops, verifying the result,
 * and keeping or discarding staging after each failure. Most tests use a fixture that installs an
 * engine, runs PrepareDestination and writes into staging what a package would unpack. They then
 * call PostExtract with a swap function that only returns a result, so the engine folder is never
 * replaced. Lower-level tests call RemoveOrphanedFiles and ReadManifestPaths directly to pin down
 * path normalisation, ordering and containment.
 */
#include "launcher/update/engine_delta_strategy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_writer.h"
#include "launcher/install/orphaned_files.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::PrintTo;
using testing::ReadFile;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

// Writes the bytes to a scratch file and hashes that file, so manifests here use the same file
// hashing as the code under test.
std::string Hash(std::string_view bytes) {
  testing::TempDir scratch;
  WriteFile(scratch / "f", bytes);
  return ComputeFileSha256(scratch / "f");
}

// An installed engine with its manifest, version and variant.
void InstallEngine(const std::vector<std::pair<const char*, const char*>>& files) {
  // The manifest is written before version.txt and variant.txt, so those two stamps are not listed
  // and never count as orphans.
  for (const auto& [path, bytes] : files) WriteFile(GetEngineDirectory() / path, bytes);
  const Status written = WriteChecksumManifest(GetEngineDirectory());
  ASSERT_TRUE(written.ok()) << Describe(written.error());
  WriteFile(GetEngineDirectory() / "version.txt", "1.0.0");
  WriteFile(GetEngineDirectory() / "variant.txt", "cuda12");
}

TEST(EngineDeltaStrategy, PathsAndKind) {
  TempInstall install;
  EngineDeltaUpdateStrategy strategy;
  EXPECT_EQ(strategy.GetPackagePath(), install.base() / "tmp" / "Quellix_Update.zip");
  EXPECT_EQ(strategy.GetExtractDirectory(), install.base() / "engine_staging");
  WriteFile(GetEngineDirectory() / "a", std::string(100, 'x'));
  // With no uncompressed size the estimate is 3.5 times the package, truncated. Here 10 bytes of
  // package, the 100-byte engine tree the delta copies and 35 estimated bytes give 145.
  EXPECT_EQ(strategy.GetRequiredDiskSpace(10, 0), 10u + 100u + 35u);
}

TEST(EngineDeltaStrategy, PrepareNeedsAnInstalledEngineProgram) {
  TempInstall install;
  WriteFile(GetEngineDirectory() / "data.pak", "x");  // an engine folder without its program
  WriteFile(GetStagingDirectory() / "left.dll", "x");
  // Preconditions are checked before staging is touched, which is why left.dll survives the
  // refusal.
  const Status prepared = EngineDeltaUpdateStrategy().PrepareDestination();
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.message(), "Delta package requires an existing engine installation.");
  EXPECT_TRUE(fs::exists(GetStagingDirectory() / "left.dll"));  // nothing changed
}

TEST(EngineDeltaStrategy, PrepareCopiesTheEngineWithoutItsManifestIntoAFreshStaging) {
  TempInstall install;
  InstallEngine({{"Quellix.exe", "engine"}, {"data/a.pak", "a"}});
  WriteFile(GetStagingDirectory() / "left.dll", "x");
  const Status prepared = EngineDeltaUpdateStrategy().PrepareDestination();
  ASSERT_TRUE(prepared.ok()) << prepared.message();
  // The stamp files are copied along with the rest; PostExtract overwrites them later with the new
  // values.
  for (const char* file : {"Quellix.exe", "data/a.pak", "version.txt", "variant.txt"}) {
    EXPECT_EQ(ReadFile(GetStagingDirectory() / file), ReadFile(GetEngineDirectory() / file))
        << file;
  }
  // The package must bring the new version's manifest; the old one must not stand in for it.
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "checksums.txt"));
  EXPECT_TRUE(fs::exists(GetEngineDirectory() / "checksums.txt"));
  // The leftover file is gone, so staging was emptied before the copy.
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "left.dll"));
  EXPECT_TRUE(fs::exists(GetEngineDirectory() / "Quellix.exe"));  // a copy, not a move
}

TEST(EngineDeltaStrategy, PrepareFailuresAreReported) {
  struct Row {
    const char* name;
    bool staging_is_link_loop;  // its state cannot be read, so it is neither removed nor created
    bool engine_has_link_loop;  // the copy cannot follow it
    const char* expected_error;
  };
  for (const Row& row :
       {Row{"staging", true, false, "Failed to create staging directory for delta update."},
        Row{"copy", false, true, "Failed to prepare staging directory for delta update."}}) {
    SCOPED_TRACE(row.name);
    TempInstall install;
    InstallEngine({{"Quellix.exe", "engine"}});
    // A link named engine_staging whose target is itself makes every status lookup on staging
    // fail.
    if (row.staging_is_link_loop) fs::create_symlink("engine_staging", GetStagingDirectory());
    // A self-referencing link inside the engine folder makes the recursive copy fail while staging
    // itself can still be created.
    if (row.engine_has_link_loop) fs::create_symlink("loop", GetEngineDirectory() / "loop");
    const Status prepared = EngineDeltaUpdateStrategy().PrepareDestination();
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.message(), row.expected_error);
    // In both cases the installed engine is untouched.
    EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "engine");
  }
}

// A copy that stops part way leaves no half engine behind as a staged one.
TEST(EngineDeltaStrategy, FailedCopyLeavesNoStaging) {
  TempInstall install;
  InstallEngine({{"Quellix.exe", "engine"}, {"data/a.pak", "a"}});
  // The dangling link stops the copy after some files are already in staging; symlink_status below
  // also catches a leftover link at that path.
  fs::create_symlink("missing", GetEngineDirectory() / "dangling");
  const Status prepared = EngineDeltaUpdateStrategy().PrepareDestination();
  ASSERT_FALSE(prepared.ok());
  EXPECT_EQ(prepared.message(), "Failed to prepare staging directory for delta update.");
  EXPECT_FALSE(fs::exists(fs::symlink_status(GetStagingDirectory())));
  EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "engine");
}

// After PrepareDestination and an unpack over the copy, as the pipeline does it.
struct DeltaFixture {
  TempInstall install;
  // Returns the empty string on success, so callers can compare the message with ASSERT_EQ.
  std::string Prepare(const std::vector<std::pair<const char*, const char*>>& engine_files) {
    InstallEngine(engine_files);
    const Status prepared = EngineDeltaUpdateStrategy().PrepareDestination();
    return prepared.ok() ? std::string() : prepared.message();
  }
  // Writes the new version's complete manifest: digest, two spaces, path as given.
  void WriteNewManifest(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    for (const auto& [path, bytes] : entries) text += Hash(bytes) + "  " + path + "\n";
    WriteFile(GetStagingDirectory() / "checksums.txt", text);
  }
};

TEST(EngineDeltaStrategy, OrphansAreRemovedWithLinesAndEmptiedFoldersPruned) {
  DeltaFixture f;
  ASSERT_EQ(f.Prepare({{"Quellix.exe", "v1"},
                       {"maps/old/deep/gone.pak", "g"},
                       {"maps/kept.pak", "k"},
                       {"zz.dll", "z"}}),
            "");
  WriteFile(GetStagingDirectory() / "Quellix.exe", "v2");  // unpacked from the package
  f.WriteNewManifest({{"Quellix.exe", "v2"}, {"maps/kept.pak", "k"}});
  // The swap function only reports success, so PostExtract runs removal and verification without
  // touching the engine folder.
  const Status result =
      EngineDeltaUpdateStrategy([] { return true; }).PostExtract("2.0.0", "cuda12");
  ASSERT_TRUE(result.ok()) << result.message();

  // Removing gone.pak empties deep and then old, and both are pruned; maps stays because kept.pak
  // is still in it.
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "maps" / "old"));
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "zz.dll"));
  EXPECT_TRUE(fs::exists(GetStagingDirectory() / "maps" / "kept.pak"));
  // The manifest path is joined as written, its '/' kept (Windows shows both separators).
  const std::vector<std::string> expected{
      "Removing orphaned delta file: " +
          PathToUtf8(GetStagingDirectory() / "maps/old/deep/gone.pak"),
      "Removing orphaned delta file: " + PathToUtf8(GetStagingDirectory() / "zz.dll")};
  std::vector<std::string> removals;
  for (const std::string& line : ReadLogLines("[Strategy] ")) {
    // Only removal lines count, not the other Strategy lines from the run; they are expected in
    // manifest path order, maps/ before zz.dll.
    if (line.rfind("Removing orphaned", 0) == 0) removals.push_back(line);
  }
  EXPECT_EQ(removals, expected);
}

TEST(EngineDeltaStrategy, PruningStopsAtStagingEvenWhenItEmpties) {
  TempInstall install;
  // A made-up digest is enough, because only the paths of the old manifest are read here.
  WriteFile(GetEngineDirectory() / "checksums.txt", std::string(64, 'a') + "  only/file.bin\n");
  WriteFile(GetStagingDirectory() / "only" / "file.bin", "x");
  WriteFile(GetStagingDirectory() / "checksums.txt", "");
  // Writing and then removing the manifest leaves staging in place but without a new manifest.
  fs::remove(GetStagingDirectory() / "checksums.txt");
  // Without the new manifest nothing happens at all.
  RemoveOrphanedFiles(GetEngineDirectory(), GetStagingDirectory());
  EXPECT_TRUE(fs::exists(GetStagingDirectory() / "only" / "file.bin"));

  WriteFile(GetStagingDirectory() / "checksums.txt", "");
  RemoveOrphanedFiles(GetEngineDirectory(), GetStagingDirectory());
  // The only folder is pruned once its file goes, while staging itself stays a directory.
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "only"));
  EXPECT_TRUE(fs::is_directory(GetStagingDirectory()));
}

TEST(EngineDeltaStrategy, BackslashAndDotSlashPathsMatch) {
  DeltaFixture f;
  ASSERT_EQ(f.Prepare({{"Quellix.exe", "v1"}, {"bin/x64/core.dll", "c"}, {"readme.txt", "r"}}), "");
  // The old manifest written by another tool, with backslashes and "./".
  WriteFile(GetEngineDirectory() / "checksums.txt", Hash("v1") + " *.\\Quellix.exe\n" + Hash("c") +
                                                        "\tbin\\x64\\core.dll\r\n" + Hash("r") +
                                                        "  ./readme.txt\n");
  f.WriteNewManifest({{"Quellix.exe", "v1"}, {"bin/x64/core.dll", "c"}, {"readme.txt", "r"}});
  const Status result = EngineDeltaUpdateStrategy([] { return true; }).PostExtract("2", "v");
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_TRUE(fs::exists(GetStagingDirectory() / "bin" / "x64" / "core.dll"));
  EXPECT_TRUE(fs::exists(GetStagingDirectory() / "readme.txt"));
}

TEST(EngineDeltaStrategy, CaseOnlyDifferencesCountAsDifferent) {
  DeltaFixture f;
  ASSERT_EQ(f.Prepare({{"Quellix.exe", "v1"}, {"Data.pak", "d"}}), "");
  // The old Data.pak is still in staging from the copy, so on a case-sensitive file system both
  // spellings sit side by side.
  WriteFile(GetStagingDirectory() / "data.pak", "d");  // the package renames it
  f.WriteNewManifest({{"Quellix.exe", "v1"}, {"data.pak", "d"}});
  const Status result = EngineDeltaUpdateStrategy([] { return true; }).PostExtract("2", "v");
#ifdef _WIN32
  // Names that differ in case are one file here: removing the old spelling removes the file the
  // new manifest lists, and verification then fails.
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), kDeltaValidationFailed);
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "data.pak"));
#else
  ASSERT_TRUE(result.ok()) << result.message();
  // On such a file system the old spelling is an orphan of its own, and only it is removed.
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "Data.pak"));
  EXPECT_TRUE(fs::exists(GetStagingDirectory() / "data.pak"));
#endif
}

TEST(EngineDeltaStrategy, WrongDigestThrowsStagingAwayAndKeepsTheEngine) {
  DeltaFixture f;
  ASSERT_EQ(f.Prepare({{"Quellix.exe", "v1"}, {"a.pak", "a"}}), "");
  // The changed file, together with a manifest that lists a different digest for it, stands for a
  // corrupted delta.
  WriteFile(GetStagingDirectory() / "a.pak", "a2");
  f.WriteNewManifest({{"Quellix.exe", "v1"}, {"a.pak", "not a2"}});
  int swaps = 0;
  const Status result = EngineDeltaUpdateStrategy([&] {
                          ++swaps;
                          return true;
                        }).PostExtract("2", "v");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "delta_validation_failed");
  // Verification fails before the swap, so the swap function is never called and staging is
  // deleted.
  EXPECT_EQ(swaps, 0);
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_EQ(ReadFile(GetEngineDirectory() / "a.pak"), "a");
}

// One PostExtract failure: the variant to stamp, what the swap returns, the expected message and
// whether staging survives.
struct DeltaFailureCase {
  const char* name;
  const char* variant;
  bool swap_result;
  const char* expected_error;
  bool expect_staging_kept;
};

class DeltaFailureCases : public ::testing::TestWithParam<DeltaFailureCase> {};

TEST_P(DeltaFailureCases, KeepsOnlyAVerifiedStampedStaging) {
  const DeltaFailureCase& c = GetParam();
  DeltaFixture f;
  ASSERT_EQ(f.Prepare({{"Quellix.exe", "v1"}}), "");
  f.WriteNewManifest({{"Quellix.exe", "v1"}});
  const Status result =
      EngineDeltaUpdateStrategy([&] { return c.swap_result; }).PostExtract("2.0.0", c.variant);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), c.expected_error);
  // Only a verified tree with both stamps is kept when the swap fails; an empty variant fails
  // before that point and discards staging.
  EXPECT_EQ(fs::exists(GetStagingDirectory()), c.expect_staging_kept);
  if (c.expect_staging_kept) {
    // The kept tree already carries the new version, which was written before the swap was tried.
    EXPECT_EQ(ReadFile(GetStagingDirectory() / "version.txt"), "2.0.0");
  }
}

INSTANTIATE_TEST_SUITE_P(
    DeltaFailures, DeltaFailureCases,
    ::testing::Values(DeltaFailureCase{"EmptyVariant", "", true,
                                       "Failed to write engine variant file.", false},
                      DeltaFailureCase{"SwapFails", "cuda12", false,
                                       "Failed to apply engine delta staging update: directory "
                                       "swap failed.",
                                       true}),
    [](const ::testing::TestParamInfo<DeltaFailureCase>& param_info) {
      // Case names double as the test names that gtest prints.
      return param_info.param.name;
    });

TEST(EngineDeltaStrategy, ManifestPathsNeverLeadOutOfStaging) {
  TempInstall install;
  // victim.txt lies in the install base beside staging, which is where an escaping manifest path
  // would reach.
  WriteFile(install / "victim.txt", "x");
  WriteFile(GetStagingDirectory() / "a", "x");
  const std::string digest(64, 'a');
  // A parent-relative path and an absolute path to the victim must both be refused, while the
  // plain entry a is still treated as an orphan.
  WriteFile(GetEngineDirectory() / "checksums.txt", digest + "  ../victim.txt\n" + digest + "  /" +
                                                        PathToUtf8(install / "victim.txt") + "\n" +
                                                        digest + "  a\n");
  WriteFile(GetStagingDirectory() / "checksums.txt", "");
  RemoveOrphanedFiles(GetEngineDirectory(), GetStagingDirectory());
  EXPECT_TRUE(fs::exists(install / "victim.txt"));
  EXPECT_FALSE(fs::exists(GetStagingDirectory() / "a"));
  // There is one skip line for each refused entry.
  EXPECT_EQ(ReadLogLines("[Strategy] Skipping orphaned manifest path outside ").size(), 2u);
}

TEST(ReadManifestPaths, NormalisesEachEntry) {
  TempInstall install;
  const std::string d(64, 'f');
  WriteFile(install / "checksums.txt",
            d + "  plain.dll\n" +           // two spaces
                d + " *bin\\x.dll\r\n" +    // binary marker, backslashes, CRLF
                d + "\t./lead.dll\n" +      // tab, one "./"
                d + "  ./ *odd.dll \t\n" +  // after "./": leading blanks/asterisks, trailing
                d + "  ././twice.dll\n" +   // only one "./" goes
                d + "  Case.dll\n" + d + "  case.dll\n" +  // both kept: case counts
                d + "  plain.dll\n" +                      // duplicate
                d + "\n" +                                 // digest only: nothing
                d + "  ./\n" +                             // empty after normalising: dropped
                "\n" +                                     // blank
                d + "  caf\xE9.txt\n");                    // not UTF-8: as the extractor names it
  const ManifestPathSet paths = ReadManifestPaths(install / "checksums.txt");
  const std::vector<std::string> expected{
      "./twice.dll", "Case.dll", "bin/x.dll", "caf\xEF\xBF\xBD.txt",
      "case.dll",    "lead.dll", "odd.dll",   "plain.dll"};
  // The set yields entries sorted by UTF-16 code units with duplicates merged. So ./twice.dll
  // comes first because '.' sorts before letters, Case.dll precedes bin/x.dll because capitals
  // sort below lower case, and plain.dll appears once.
  EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.end()), expected);
}

TEST(ReadManifestPaths, MissingManifestIsEmpty) {
  TempInstall install;
  // A missing manifest gives an empty set rather than an error.
  EXPECT_TRUE(ReadManifestPaths(install / "checksums.txt").empty());
}

TEST(ReadManifestPaths, OrdersByUtf16CodeUnits) {
  // U+FF01 sorts after U+1F600 in UTF-8 bytes but before it in UTF-16 code units.
  const std::string fullwidth = "\xEF\xBC\x81";
  const std::string emoji = "\xF0\x9F\x98\x80";
  // In UTF-16 the emoji is the surrogate pair D83D DE00, and D83D is below FF01.
  EXPECT_TRUE(Utf16CodeUnitLess()(emoji, fullwidth));
  EXPECT_FALSE(Utf16CodeUnitLess()(fullwidth, emoji));
}

}  // namespace
}  // namespace quellix
