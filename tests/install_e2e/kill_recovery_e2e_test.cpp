// Kills a real update process (SIGKILL) at points spread over download, extraction,
// verification, swap and clean-up, then runs the launcher's start-up path over what it left.
// Every time the engine folder must be the complete old or the complete new tree and count as
// installed; an update cut off between the swap's renames must show as staged and apply.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/app/interrupted_swap.h"
#include "launcher/install/staging_swap_test_log.h"
#include "launcher/layout/install_layout.h"
#include "launcher/probe/environment_report.h"
#include "tests/install_e2e/engine_package.h"
#include "tests/support/named_case.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using namespace quellix::testing;
using quellix::testing::PrintTo;

// Bytes that do not compress, so the download and the unpack take a while.
std::string Noise(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return bytes;
}

FileTree OldEngine() {
  FileTree tree{{"Quellix.exe", Noise(20000, 1)}, {"data/legacy.pak", Noise(50000, 2)}};
  for (int i = 0; i < 8; ++i)
    tree["data/maps/m" + std::to_string(i) + ".pak"] = Noise(60000, 10 + i);
  return tree;
}

FileTree NewEngine() {
  FileTree tree{{"Quellix.exe", Noise(24000, 3)}};
  for (int i = 0; i < 16; ++i)
    tree["data/maps/m" + std::to_string(i) + ".pak"] = Noise(90000, 40 + i);
  return tree;
}

FileTree Stamped(FileTree tree, const std::string& version) {
  tree["checksums.txt"] = ManifestFor(tree);
  tree["version.txt"] = version;
  tree["variant.txt"] = "cuda12";
  return tree;
}

enum class Trigger {
  kChildStep,     // the child dies at a step of the swap (value: the step, negative: mid-removal)
  kPartBytes,     // the server stalls after value bytes; killed once the part file has them
  kStagingFiles,  // killed once the unpack has written value files
  kLogLine,       // killed once the log shows the text
};

struct KillCase {
  const char* name;
  bool delta;
  bool stale_backup;  // an "engine_old" left from before
  Trigger trigger;
  int64_t value;
  const char* log_text;
};

uint64_t FileSize(const fs::path& path) {
  std::error_code error;
  const uint64_t size = fs::file_size(path, error);
  return error ? 0 : size;
}

size_t RegularFiles(const fs::path& folder) {
  size_t count = 0;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    std::error_code entry_error;
    if (it->is_regular_file(entry_error)) ++count;
  }
  return count;
}

// Polls until the condition holds or the child has ended; the deadline is only a safety net.
void WaitUntil(pid_t child, const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition() && std::chrono::steady_clock::now() < deadline) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class KillRecovery : public ::testing::TestWithParam<KillCase> {};

TEST_P(KillRecovery, StartUpFindsTheOldOrTheNewEngineInstalled) {
  const KillCase& c = GetParam();
  TempInstall install;
  TempDir packages;
  HttpTestServer server;
  ASSERT_TRUE(server.Start()) << server.error();

  const FileTree old_engine = OldEngine();
  const FileTree new_engine = NewEngine();
  InstallEngine(old_engine, "1.0.0");
  if (c.stale_backup) WriteFile(GetBackupDirectory() / "leftover" / "x.pak", Noise(40000, 9));
  PrepareInstallAtStartUp();

  const fs::path zip = packages / "pkg.zip";
  if (c.delta) {
    FileTree changed;
    for (const auto& [path, bytes] : new_engine) {
      auto it = old_engine.find(path);
      if (it == old_engine.end() || it->second != bytes) changed[path] = bytes;
    }
    ASSERT_TRUE(WritePackage({changed, ManifestFor(new_engine), ""}, zip));
  } else {
    ASSERT_TRUE(WritePackage({new_engine, ManifestFor(new_engine), ""}, zip));
  }
  ServedFile served;
  served.body_file = zip;
  if (c.trigger == Trigger::kPartBytes) served.StallAfter(static_cast<uint64_t>(c.value));
  server.Serve("/pkg.zip", served);

  const bool child_kills_itself = c.trigger == Trigger::kChildStep;
  const std::string grace = child_kills_itself ? "0" : "600000";
  const std::string step = child_kills_itself ? std::to_string(c.value) : "0";
  const std::string base = PathToUtf8(install.base());
  const std::string url = server.Url("/pkg.zip");
  const std::string digest = ComputeFileSha256(zip);
  const pid_t child = fork();
  if (child == 0) {
    execl(QUELLIX_KILL_CHILD, "quellix_install_kill_child", base.c_str(), url.c_str(),
          digest.c_str(), "2.0.0", c.delta ? "delta" : "full", grace.c_str(), step.c_str(),
          nullptr);
    _exit(127);
  }
  ASSERT_GT(child, 0);

  switch (c.trigger) {
    case Trigger::kChildStep:
      break;
    case Trigger::kPartBytes:
      WaitUntil(child, [&] {
        return FileSize(GetTempDirectory() / "Quellix_Update.zip.part") >=
               static_cast<uint64_t>(c.value);
      });
      break;
    case Trigger::kStagingFiles:
      WaitUntil(child, [&] {
        return RegularFiles(GetStagingDirectory()) >= static_cast<size_t>(c.value);
      });
      break;
    case Trigger::kLogLine:
      WaitUntil(child, [&] {
        return ReadFile(install / "downloader.log").find(c.log_text) != std::string::npos;
      });
      break;
  }
  if (!child_kills_itself) kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the child must die at the kill point, not end on its own";

  PrepareInstallAtStartUp();

  const FileTree old_installed = Stamped(old_engine, "1.0.0");
  const FileTree new_installed = Stamped(new_engine, "2.0.0");
  const FileTree found = ReadTree(GetEngineDirectory());
  EXPECT_TRUE(found == old_installed || found == new_installed)
      << "the engine folder is neither the old nor the new tree";
  EXPECT_TRUE(CheckEngineInstalled(DefaultEnvironmentProbes()));

  // A verified update that was staged when the process died is offered and applies.
  if (found == old_installed && CheckStagingReady()) {
    ASSERT_TRUE(FastStagingSwap());
    EXPECT_EQ(ReadTree(GetEngineDirectory()), new_installed);
    EXPECT_TRUE(CheckEngineInstalled(DefaultEnvironmentProbes()));
  }
}

// Swap steps without a stale backup: 1 staging query, 2 backup query, 3 engine query, 4 engine
// -> engine_old, 5 staging -> engine, 6 backup query, 7 backup removal. With a stale backup its
// removal (3) and a query (4) come first, so the renames are 6 and 7.
INSTANTIATE_TEST_SUITE_P(
    Kills, KillRecovery,
    ::testing::Values(
        KillCase{"DownloadFifth", false, false, Trigger::kPartBytes, 300000, ""},
        KillCase{"DownloadTwoFifths", false, false, Trigger::kPartBytes, 600000, ""},
        KillCase{"DownloadThreeFifths", false, false, Trigger::kPartBytes, 900000, ""},
        KillCase{"DownloadFourFifths", false, false, Trigger::kPartBytes, 1200000, ""},
        KillCase{"UnpackFirstFile", false, false, Trigger::kStagingFiles, 1, ""},
        KillCase{"UnpackFourFiles", false, false, Trigger::kStagingFiles, 4, ""},
        KillCase{"UnpackEightFiles", false, false, Trigger::kStagingFiles, 8, ""},
        KillCase{"UnpackTwelveFiles", false, false, Trigger::kStagingFiles, 12, ""},
        KillCase{"Verification", false, false, Trigger::kLogLine, 0, "Extraction HRESULT"},
        KillCase{"SwapGrace", false, false, Trigger::kLogLine, 0, "Waiting 3 seconds"},
        KillCase{"SwapStagingQuery", false, false, Trigger::kChildStep, 1, ""},
        KillCase{"SwapBackupQuery", false, false, Trigger::kChildStep, 2, ""},
        KillCase{"SwapEngineQuery", false, false, Trigger::kChildStep, 3, ""},
        KillCase{"SwapBeforeBackupRename", false, false, Trigger::kChildStep, 4, ""},
        KillCase{"SwapBetweenTheRenames", false, false, Trigger::kChildStep, 5, ""},
        KillCase{"CleanUpQuery", false, false, Trigger::kChildStep, 6, ""},
        KillCase{"CleanUpRemoval", false, false, Trigger::kChildStep, 7, ""},
        KillCase{"CleanUpHalfRemoved", false, false, Trigger::kChildStep, -7, ""},
        KillCase{"StaleBackupRemoval", false, true, Trigger::kChildStep, 3, ""},
        KillCase{"StaleBackupHalfRemoved", false, true, Trigger::kChildStep, -3, ""},
        KillCase{"StaleBackupThenBackupRename", false, true, Trigger::kChildStep, 6, ""},
        KillCase{"StaleBackupThenBetweenRenames", false, true, Trigger::kChildStep, 7, ""},
        KillCase{"DeltaDownload", true, false, Trigger::kPartBytes, 400000, ""},
        KillCase{"DeltaCopyOrUnpack", true, false, Trigger::kStagingFiles, 6, ""},
        KillCase{"DeltaVerification", true, false, Trigger::kLogLine, 0, "Extraction HRESULT"},
        KillCase{"DeltaSwapEngineQuery", true, false, Trigger::kChildStep, 3, ""},
        KillCase{"DeltaBeforeBackupRename", true, false, Trigger::kChildStep, 4, ""},
        KillCase{"DeltaBetweenTheRenames", true, false, Trigger::kChildStep, 5, ""},
        KillCase{"DeltaCleanUpRemoval", true, false, Trigger::kChildStep, 7, ""},
        KillCase{"DeltaCleanUpHalfRemoved", true, false, Trigger::kChildStep, -7, ""}),
    [](const ::testing::TestParamInfo<KillCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace quellix
