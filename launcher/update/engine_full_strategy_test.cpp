/*
 * Tests the full-package strategy: the disk-space sum, how preparation empties staging or fails to
 * create it, and each PostExtract step from deletions and verification through stamping, the flush
 * and the swap. Swap functions given to the constructor record calls or inspect staging instead of
 * replacing the engine, except in the last test, which installs real zip packages with the real
 * swap. The layout paths resolve under the TempInstall base.
 */
#include "launcher/update/engine_full_strategy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "launcher/install/checksum_manifest_writer.h"
#include "launcher/install/staging_swap.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "launcher/update/update_observers.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"
#ifndef _WIN32
#include "tests/support/thin_disk.h"
#endif
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::PrintTo;
using testing::ReadFile;
using testing::ReadLogLines;
using testing::TempInstall;
using testing::WriteFile;

constexpr uint64_t kMiB = 1024 * 1024;

// A sparse file: its size counts without using the disk.
void WriteSparse(const fs::path& path, uint64_t size) {
  // Creating the file empty and growing it with resize_file leaves a hole, so sizes of hundreds of
  // MiB need no real writes where sparse files are supported.
  WriteFile(path, "");
  fs::resize_file(path, size);
}

TEST(EngineFullStrategy, PathsAndKind) {
  TempInstall install;
  EngineFullUpdateStrategy strategy;
  EXPECT_EQ(strategy.GetPackagePath(), install.base() / "tmp" / "Quellix_Update.zip");
  EXPECT_EQ(strategy.GetExtractDirectory(), install.base() / "engine_staging");
}

// One disk-space case: the package and uncompressed sizes, the sizes of the engine files to
// create, and the expected total.
struct SpaceCase {
  const char* name;
  uint64_t package;
  uint64_t uncompressed;
  std::vector<uint64_t> engine_files;
  uint64_t expected;
};

class RequiredSpaceCases : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(RequiredSpaceCases, AddsPackageEngineAndEstimate) {
  const SpaceCase& c = GetParam();
  TempInstall install;
  for (size_t i = 0; i < c.engine_files.size(); ++i) {
    // Spread over nested folders to show the walk is recursive.
    fs::path path = GetEngineDirectory();
    // File i lies i folders deep, so with two files the first is at the top and the second is in
    // sub.
    for (size_t depth = 0; depth < i; ++depth) path /= "sub";
    WriteSparse(path / ("f" + std::to_string(i)), c.engine_files[i]);
  }
  // The total is the package, plus the engine tree's size, plus the uncompressed size, or 3.5
  // times the package when that size is 0.
  EXPECT_EQ(EngineFullUpdateStrategy().GetRequiredDiskSpace(c.package, c.uncompressed), c.expected);
}

// Worked cases: 100 MiB of package with 0 uncompressed is estimated at 350 MiB, and 3 bytes give
// 10.5, truncated to 10. All zeros with no engine folder give 0. UINT64_MAX minus 5, plus 7, plus
// its estimate stops at UINT64_MAX instead of wrapping.
INSTANTIATE_TEST_SUITE_P(
    Space, RequiredSpaceCases,
    ::testing::Values(
        SpaceCase{"EstimateFromPackage",
                  100 * kMiB,
                  0,
                  {200 * kMiB, 300 * kMiB},
                  100 * kMiB + 500 * kMiB + 350 * kMiB},
        SpaceCase{"UncompressedGiven", 100 * kMiB, 120 * kMiB, {10}, 100 * kMiB + 10 + 120 * kMiB},
        SpaceCase{"NoEngineFolder", 1000, 0, {}, 1000 + 3500},
        SpaceCase{"HalfByteTruncated", 3, 0, {}, 3 + 10}, SpaceCase{"NothingKnown", 0, 0, {}, 0},
        SpaceCase{"SaturatesInsteadOfWrapping", UINT64_MAX - 5, 0, {7}, UINT64_MAX}),
    [](const ::testing::TestParamInfo<SpaceCase>& param_info) { return param_info.param.name; });

TEST(EngineFullStrategy, SizeWalkSurvivesLinksAndCountsLinkedFiles) {
  TempInstall install;
  const fs::path engine = GetEngineDirectory();
  WriteSparse(engine / "a.pak", 1000);
  WriteSparse(install / "outside" / "big.pak", 5000);
  fs::create_directories(engine / "sub");
  fs::create_symlink("loop", engine / "sub" / "loop");                // dangling, loops on itself
  fs::create_directory_symlink(install / "outside", engine / "dir");  // not entered
  fs::create_symlink(install / "outside" / "big.pak", engine / "file-link");  // counted
  // 1000 from a.pak plus 5000 through file-link. The directory link is not followed, so big.pak is
  // not counted twice, and the looping link is skipped without failing the walk.
  EXPECT_EQ(TotalRegularFileSize(engine), 6000u);
}

TEST(EngineFullStrategy, PrepareEmptiesALeftoverStaging) {
  TempInstall install;
  WriteFile(GetStagingDirectory() / "old" / "left.dll", "x");
  const Status prepared = EngineFullUpdateStrategy().PrepareDestination();
  ASSERT_TRUE(prepared.ok()) << prepared.message();
  EXPECT_TRUE(fs::is_directory(GetStagingDirectory()));
  // Emptied means the old subfolder is gone too, not just its files.
  EXPECT_TRUE(fs::is_empty(GetStagingDirectory()));
}

TEST(EngineFullStrategy, PrepareFailsWhenStagingCannotBeCreated) {
  for (const char* blocker : {"parent-is-a-file", "staging-is-a-link-loop"}) {
    SCOPED_TRACE(blocker);
    TempInstall install;
    if (std::string(blocker) == "parent-is-a-file") {
      WriteFile(install / "not-a-folder", "x");
      // The base then lies under a regular file, so no directory can be created there.
      SetBaseDirectoryOverride(install / "not-a-folder" / "base");
    } else {
      // Its state cannot be read, which counts as absent: not removed, and creation then fails.
      fs::create_symlink("engine_staging", GetStagingDirectory());
    }
    const Status prepared = EngineFullUpdateStrategy().PrepareDestination();
    ASSERT_FALSE(prepared.ok());
    EXPECT_EQ(prepared.message(), "Failed to create staging directory for engine update.");
  }
}

// A staging tree with a valid manifest, as an unpacked full package leaves it.
void WriteVerifiedStaging() {
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new engine");
  WriteFile(GetStagingDirectory() / "data" / "a.pak", "pak");
  // The manifest is written after the files so both are listed; PostExtract adds the stamps later.
  const Status written = WriteChecksumManifest(GetStagingDirectory());
  ASSERT_TRUE(written.ok()) << Describe(written.error());
}

struct PostExtractCase {
  const char* name;
  const char* version;
  const char* variant;
  bool corrupt_file;
  const char* blocked_state_file;  // a folder in place of this state file, or ""
  bool swap_result;
  const char* expected_error;  // "" = success
  bool expect_swap_called;
  bool expect_staging_kept;  // only a verified, stamped tree is worth keeping
};

class PostExtractCases : public ::testing::TestWithParam<PostExtractCase> {};

TEST_P(PostExtractCases, StopsAtTheFirstFailingStep) {
  const PostExtractCase& c = GetParam();
  TempInstall install;
  WriteVerifiedStaging();
  if (c.corrupt_file) WriteFile(GetStagingDirectory() / "data" / "a.pak", "tampered");
  // A directory at the stamp file's path makes writing that stamp fail.
  if (std::string(c.blocked_state_file).size() > 0) {
    fs::create_directories(GetStagingDirectory() / c.blocked_state_file);
  }
  int swaps = 0;
  EngineFullUpdateStrategy strategy([&] {
    ++swaps;
    return c.swap_result;
  });

  const Status result = strategy.PostExtract(c.version, c.variant);

  EXPECT_EQ(result.ok(), std::string(c.expected_error).empty());
  EXPECT_EQ(result.ok() ? std::string() : result.message(), c.expected_error);
  // The swap runs at most once, and only after every earlier step has passed.
  EXPECT_EQ(swaps, c.expect_swap_called ? 1 : 0);
  // Staging survives only a swap failure or a success here, since this swap function moves
  // nothing.
  EXPECT_EQ(fs::exists(GetStagingDirectory()), c.expect_staging_kept);
}

// Cases in step order: a tampered file fails verification before any stamp, and a blocked
// version.txt or variant.txt fails its own write. An empty variant fails like a blocked one. Only
// a swap failure leaves the verified, stamped tree in place.
INSTANTIATE_TEST_SUITE_P(
    PostExtract, PostExtractCases,
    ::testing::Values(
        PostExtractCase{"Success", "1.2.0", "cuda12", false, "", true, "", true, true},
        PostExtractCase{"ChecksumMismatch", "1.2.0", "cuda12", true, "", true,
                        "Extracted files failed checksum verification.", false, false},
        PostExtractCase{"VersionFileBlocked", "1.2.0", "cuda12", false, "version.txt", true,
                        "Failed to write engine version file.", false, false},
        PostExtractCase{"EmptyVariant", "1.2.0", "", false, "", true,
                        "Failed to write engine variant file.", false, false},
        PostExtractCase{"VariantFileBlocked", "1.2.0", "cuda12", false, "variant.txt", true,
                        "Failed to write engine variant file.", false, false},
        PostExtractCase{"SwapFails", "1.2.0", "cuda12", false, "", false,
                        "Failed to apply engine staging update: directory swap failed.", true,
                        true}),
    [](const ::testing::TestParamInfo<PostExtractCase>& param_info) {
      return param_info.param.name;
    });

TEST(EngineFullStrategy, StampsStagingBeforeTheSwap) {
  TempInstall install;
  WriteVerifiedStaging();
  std::string seen_version, seen_variant;
  EngineFullUpdateStrategy strategy([&] {
    // Reading the stamps inside the swap function proves they were written before the swap.
    seen_version = ReadFile(GetStagingDirectory() / "version.txt");
    seen_variant = ReadFile(GetStagingDirectory() / "variant.txt");
    return true;
  });
  const Status result = strategy.PostExtract("2.0.1", "cuda12");
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(seen_version, "2.0.1");
  EXPECT_EQ(seen_variant, "cuda12");
}

TEST(EngineFullStrategy, EmptyVariantFailsAfterTheVersionFileWasWritten) {
  TempInstall install;
  WriteVerifiedStaging();
  EXPECT_FALSE(EngineFullUpdateStrategy([] { return true; }).PostExtract("3.0.0", "").ok());
  EXPECT_FALSE(fs::exists(GetStagingDirectory())) << "an unstamped tree is not kept";
  const std::vector<std::string> lines = ReadLogLines("[Strategy] ");
  ASSERT_FALSE(lines.empty());
  // The variant step logs its reason as the last Strategy line, after version.txt was already
  // written.
  EXPECT_EQ(lines.back(), "WriteVariantFile failed: variant parameter is empty.");
}

TEST(EngineFullStrategy, DeletionsAreAppliedBeforeVerification) {
  TempInstall install;
  WriteVerifiedStaging();
  // Listed in the manifest but removed by the package's own list: verification must then fail,
  // which shows the removal happened first.
  WriteFile(GetStagingDirectory() / "deletions.txt", "data\n");
  const Status result = EngineFullUpdateStrategy([] { return true; }).PostExtract("1", "v");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), "Extracted files failed checksum verification.");
}

#ifndef _WIN32
// The install lies on a disk that accepts the staged tree's writes but refuses them on write-back:
// the flush before the swap is the only step that learns of it, and the tree it could not store
// must not become the engine.
TEST(EngineFullStrategy, TreeTheDiskRefusesOnWriteBackIsNotSwappedIn) {
  TempInstall install;
  testing::ThinDisk disk(install / "disk");
  // When no disk can be mounted the test is skipped rather than failed.
  if (!disk.mounted()) GTEST_SKIP() << "mounting a disk image needs root and a loop device";
  SetBaseDirectoryOverride(install / "disk" / "base");
  WriteFile(GetStagingDirectory() / "Quellix.exe", "new engine");
  WriteFile(GetStagingDirectory() / "data" / "big.pak", std::string(8 * kMiB, 'p'));
  const Status written = WriteChecksumManifest(GetStagingDirectory());
  ASSERT_TRUE(written.ok()) << Describe(written.error());
  int swaps = 0;
  EngineFullUpdateStrategy strategy([&] {
    ++swaps;
    return true;
  });

  const Status result = strategy.PostExtract("2.0.0", "cuda12");

  EXPECT_FALSE(result.ok());
  // The earlier steps succeed on the cached writes, yet the swap is never reached.
  EXPECT_EQ(swaps, 0);
  EXPECT_FALSE(fs::exists(GetStagingDirectory())) << "a tree that is not on the disk is not kept";
}
#endif

// Digests of the published test vectors "abc" and "" and a wrong one.
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// One package to install: a name for the trace, the zip contents and the expected message.
struct PackageCase {
  const char* name;
  testing::ZipBuilder package;
  const char* error;  // "" for success
};

// The whole installation of a real package, from the zip in the temp folder to the swap: the
// digests taken while extracting decide exactly as reading the files afterwards would, and the
// page hears 90 then 95 "extracting" either way.
TEST(EngineFullStrategy, InstallingAPackageChecksWhatWasExtracted) {
  using testing::ZipBuilder;
  // Both entries use the digests above, so a package holding abc and an empty data/empty.pak
  // matches.
  const std::string manifest = kAbcDigest + "  Quellix.exe\n" + kEmptyDigest + "  data/empty.pak\n";
  std::vector<PackageCase> cases;
  cases.push_back({"intact",
                   ZipBuilder()
                       .AddFile("Quellix.exe", "abc")
                       .AddFile("data/empty.pak", "")
                       .AddFile("checksums.txt", manifest),
                   ""});
  // A zip can hold the same name twice; extraction keeps the later engine program entry, whose
  // digest matches.
  cases.push_back({"a later entry of the same name is what counts",
                   ZipBuilder()
                       .AddFile("Quellix.exe", "an older build")
                       .AddFile("data/empty.pak", "")
                       .AddFile("Quellix.exe", "abc")
                       .AddFile("checksums.txt", manifest),
                   ""});
  cases.push_back({"a file that differs from its listed digest",
                   ZipBuilder()
                       .AddFile("Quellix.exe", "abd")
                       .AddFile("data/empty.pak", "")
                       .AddFile("checksums.txt", manifest),
                   "Extracted files failed checksum verification."});
  cases.push_back({"a listed file the package's own list deletes",
                   ZipBuilder()
                       .AddFile("Quellix.exe", "abc")
                       .AddFile("data/empty.pak", "")
                       .AddFile("deletions.txt", "data/empty.pak\n")
                       .AddFile("checksums.txt", manifest),
                   "Extracted files failed checksum verification."});
  // A missing file fails verification even though every file that is present matches.
  cases.push_back({"a listed file the package lacks",
                   ZipBuilder().AddFile("Quellix.exe", "abc").AddFile("checksums.txt", manifest),
                   "Extracted files failed checksum verification."});
  for (PackageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempInstall install;
    WriteFile(GetEngineDirectory() / "Quellix.exe", "old engine");
    // The real swap with a zero grace period, so the test does not wait.
    EngineFullUpdateStrategy strategy([] {
      StagingSwapOptions options = DefaultStagingSwapOptions();
      options.grace = std::chrono::milliseconds(0);
      return ApplyStagingUpdate(options);
    });
    // Staging is prepared first, as the pipeline does, and the folder for the zip is created
    // explicitly.
    ASSERT_TRUE(strategy.PrepareDestination().ok());
    fs::create_directories(strategy.GetPackagePath().parent_path());
    std::string error;
    ASSERT_TRUE(c.package.Write(strategy.GetPackagePath(), &error)) << error;

    std::vector<std::pair<int32_t, std::string>> progress;
    InstallContext context;
    context.version = "2.0.0";
    context.variant = "v";
    context.report_progress = [&](int32_t percent, const char* state) {
      progress.emplace_back(percent, state);
    };
    const Status result = strategy.InstallPackage(context);
    const std::vector<std::pair<int32_t, std::string>> both{{90, kStateExtracting},
                                                            {95, kStateExtracting}};
    // Progress is the same in every case, failing or not: 90 and then 95 while extracting.
    EXPECT_EQ(progress, both);
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(result.ok()) << result.message();
      EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "abc");
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.message(), c.error);
      // A failure leaves the old engine in place and removes staging.
      EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "old engine");
      EXPECT_FALSE(fs::exists(GetStagingDirectory()));
    }
  }
}

}  // namespace
}  // namespace quellix
