/*
 * Checks ComputeFileSha256s against one ComputeFileSha256 call per file, for worker counts from 0
 * to beyond the file count. The input mixes sizes, a missing file, a folder and an empty file, so
 * a digest put in the wrong slot while the larger files go first would show.
 */
#include "launcher/install/parallel_file_hash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

// Expected for the file holding "abc"; kEmpty is expected for the empty file.
const std::string kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmpty = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Each digest lands in its own file's slot, whatever the number of workers and the order in
// which the sizes have the files hashed.
TEST(ParallelFileHash, EachDigestBelongsToItsFileForAnyNumberOfWorkers) {
  TempDir dir;
  std::vector<fs::path> files;
  std::vector<std::string> expected;
  for (int i = 0; i < 12; ++i) {
    const fs::path file = dir / ("f" + std::to_string(i) + ".bin");
    // (i * 7919) % 200000 spreads the sizes, e.g. i = 3 gives 23757 bytes, so the size order
    // differs from the given order.
    WriteFile(file, std::string(static_cast<size_t>((i * 7919) % 200000), static_cast<char>(i)));
    files.push_back(file);
    expected.push_back(ComputeFileSha256(file));
  }
  WriteFile(dir / "abc.txt", "abc");
  WriteFile(dir / "empty.txt", "");
  fs::create_directories(dir / "folder");
  files.insert(files.begin() + 3, dir / "abc.txt");
  expected.insert(expected.begin() + 3, kAbc);
  files.insert(files.begin() + 5, dir / "missing.txt");
  // A missing file and a folder both get an empty digest.
  expected.insert(expected.begin() + 5, "");
  files.push_back(dir / "folder");
  expected.push_back("");
  files.push_back(dir / "empty.txt");
  expected.push_back(kEmpty);

  for (unsigned workers : {0u, 1u, 2u, 3u, 8u, 64u}) {
    SCOPED_TRACE(workers);
    EXPECT_EQ(ComputeFileSha256s(files, workers), expected);
  }
  // With no files, two workers are reduced to 0, so the sequential path runs and returns an empty
  // vector.
  EXPECT_TRUE(ComputeFileSha256s({}, 2).empty());
  EXPECT_GE(DefaultHashWorkers(), 1u);
}

}  // namespace
}  // namespace quellix
