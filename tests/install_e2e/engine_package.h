// Builds engine packages as the vendor ships them (a zip with the files, "checksums.txt" and an
// optional "deletions.txt"), serves them from a loopback HTTP server and runs one update task
// through a real UpdateManager, recording what the page would be told.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "launcher/update/update_manager.h"
#include "launcher/update/update_observers.h"
#include "launcher/update/update_strategy.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace quellix::testing {

using FileTree = std::map<std::string, std::string>;  // relative path -> bytes

std::string Sha256Of(const std::string& bytes);

// "checksums.txt" for the tree: digest, two spaces, path, LF.
std::string ManifestFor(const FileTree& tree);

struct PackageContents {
  FileTree files;         // what the zip carries (besides the lists below)
  std::string manifest;   // the "checksums.txt" to put in; empty: none
  std::string deletions;  // the "deletions.txt" to put in; empty: none
};

// Writes the zip; false on failure.
bool WritePackage(const PackageContents& contents, const std::filesystem::path& zip);

// An installed engine: the files, their manifest, version and variant.
void InstallEngine(const FileTree& tree, const std::string& version);

// Every regular file below the folder with its bytes.
FileTree ReadTree(const std::filesystem::path& folder);

class RecordingUpdateObserver : public IUpdateObserver {
 public:
  void OnProgress(int32_t percent, double speed_mb, int32_t remaining_seconds,
                  const std::string& state) override;
  void OnError(const std::string& message) override;
  void OnComplete(const std::string& state, bool staging_ready) override;

  std::vector<std::string> errors() const;
  std::vector<std::string> completions() const;
  std::vector<std::string> progress_states() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> errors_;
  std::vector<std::string> completions_;
  std::vector<std::string> states_;
};

// A swap without the grace period and pauses, so the tests run fast; otherwise the real one.
bool FastStagingSwap();

// One temporary install with a server; Run() serves the package and runs a task to its end.
class EngineUpdateHarness {
 public:
  EngineUpdateHarness();
  const TempInstall& install() const { return install_; }
  HttpTestServer& server() { return server_; }

  // Serves the zip at "/engine.zip", starts the task with the package's digest and waits for it.
  // False when the task could not be started or did not end in time.
  bool Run(std::unique_ptr<IUpdateStrategy> strategy, const std::filesystem::path& zip,
           const std::string& version, const std::string& variant);

  RecordingUpdateObserver observer;

 private:
  TempInstall install_;
  TempDir packages_;
  HttpTestServer server_;
  UpdateManager manager_;
};

}  // namespace quellix::testing
