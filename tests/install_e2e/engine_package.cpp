/*
 * Helpers for the end-to-end update tests: they build engine trees and their manifests, pack them
 * as zips, lay out an installed engine, read a folder back for comparison, record what the update
 * manager reports, and run one update task against a loopback server. A test installs an engine
 * and writes a package, EngineUpdateHarness::Run serves the zip and waits for the task, then
 * ReadTree and the observer's lists are checked. Digests come from the launcher's own file
 * hashing, so manifests match what the launcher computes.
 */
#include "tests/install_e2e/engine_package.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <chrono>
#include <system_error>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "tests/support/zip_builder.h"

namespace quellix::testing {

namespace fs = std::filesystem;

// Goes through a scratch file because the hashing function takes a path, not bytes.
std::string Sha256Of(const std::string& bytes) {
  TempDir scratch;
  WriteFile(scratch / "f", bytes);
  return ComputeFileSha256(scratch / "f");
}

// FileTree is a std::map, so lines come out sorted by path; {"a": "x"} gives "<digest of x>  a"
// and LF.
std::string ManifestFor(const FileTree& tree) {
  std::string text;
  for (const auto& [path, bytes] : tree) text += Sha256Of(bytes) + "  " + path + "\n";
  return text;
}

bool WritePackage(const PackageContents& contents, const fs::path& zip) {
  ZipBuilder builder;
  for (const auto& [path, bytes] : contents.files) builder.AddFile(path, bytes);
  // An empty manifest leaves checksums.txt out of the zip, which lets a test build a package
  // without one.
  if (!contents.manifest.empty()) builder.AddFile("checksums.txt", contents.manifest);
  if (!contents.deletions.empty()) builder.AddFile("deletions.txt", contents.deletions);
  std::string error;
  const bool written = builder.Write(zip, &error);
  EXPECT_TRUE(written) << error;
  return written;
}

void InstallEngine(const FileTree& tree, const std::string& version) {
  for (const auto& [path, bytes] : tree)
    WriteFile(GetEngineDirectory() / PathFromUtf8(path), bytes);
  WriteFile(GetEngineDirectory() / "checksums.txt", ManifestFor(tree));
  WriteFile(GetEngineDirectory() / "version.txt", version);
  WriteFile(GetEngineDirectory() / "variant.txt", "cuda12");
}

// Errors end the walk instead of throwing, so a missing folder yields an empty tree.
FileTree ReadTree(const fs::path& folder) {
  FileTree tree;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->is_regular_file()) {
      // Keys use '/' on every platform, as the expected trees do.
      std::string key = PathToUtf8(it->path().lexically_relative(folder));
      if (fs::path::preferred_separator == '\\') std::replace(key.begin(), key.end(), '\\', '/');
      tree[key] = ReadFile(it->path());
    }
  }
  return tree;
}

void RecordingUpdateObserver::OnProgress(int32_t, double, int32_t, const std::string& state) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Repeated reports of the same state are collapsed, so the list is the sequence of distinct
  // phases.
  if (states_.empty() || states_.back() != state) states_.push_back(state);
}
void RecordingUpdateObserver::OnError(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  errors_.push_back(message);
}
void RecordingUpdateObserver::OnComplete(const std::string& state, bool) {
  std::lock_guard<std::mutex> lock(mutex_);
  completions_.push_back(state);
}
std::vector<std::string> RecordingUpdateObserver::errors() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return errors_;
}
std::vector<std::string> RecordingUpdateObserver::completions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return completions_;
}
std::vector<std::string> RecordingUpdateObserver::progress_states() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return states_;
}

bool FastStagingSwap() {
  StagingSwapOptions options = DefaultStagingSwapOptions();
  options.grace = std::chrono::milliseconds(0);
  options.retry_pause = std::chrono::milliseconds(0);
  return ApplyStagingUpdate(options);
}

EngineUpdateHarness::EngineUpdateHarness() {
  EXPECT_TRUE(server_.Start()) << server_.error();
  // Start-up makes the temporary folder; whether an engine folder exists is up to each test.
  fs::create_directories(GetTempDirectory());
}

bool EngineUpdateHarness::Run(std::unique_ptr<IUpdateStrategy> strategy, const fs::path& zip,
                              const std::string& version, const std::string& variant) {
  // The digest is taken from the zip as written, so a zip corrupted beforehand still passes the
  // download check and fails later, at extraction.
  ServedFile served;
  served.body_file = zip;
  server_.Serve("/engine.zip", served);
  const std::string digest = ComputeFileSha256(zip);
  UpdateTaskRequest request;
  request.strategy = std::move(strategy);
  request.download_url = server_.Url("/engine.zip");
  request.version = version;
  request.gpu_variant = variant;
  request.checksum_sha256 = digest;
  request.observer = &observer;
  // False only when the task cannot be started or does not end within 60 seconds; task errors
  // reach the observer instead.
  if (!manager_.StartUpdateTask(std::move(request)).ok()) {
    return false;
  }
  return manager_.WaitUntilIdle(std::chrono::seconds(60));
}

}  // namespace quellix::testing
