// "applyEngineUpdate" through the launcher's own parts: the bridge takes the page's command, the
// launcher's components start the apply task on the update manager, the real staging swap runs
// on a temporary install, and the reply comes back through the UI queue to the page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/app/launcher_components.h"
#include "launcher/bridge/bridge.h"
#include "launcher/install/staging_swap.h"
#include "launcher/layout/install_layout.h"
#include "launcher/update/update_manager.h"
#include "tests/install_e2e/engine_package.h"
#include "tests/support/holding_process.h"
#include "tests/support/recording_ui_queue.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using namespace quellix::testing;
using ::testing::ElementsAre;

// Every window call does nothing, so the bridge can be built and driven without a window; these
// tests only look at what reaches the page.
class NoWindow final : public IMainWindow {
 public:
  void ShowAndRaise() override {}
  void Hide() override {}
  void Minimize() override {}
  void Destroy() override {}
  void StartDrag() override {}
  void ShowErrorBox(const std::string&) override {}
};

// Reports itself ready at once and keeps each JSON message the bridge posts, in order, so a test
// can compare the page's replies exactly.
class RecordingPage final : public IWebHost {
 public:
  bool IsReady() const override { return true; }
  Status PostWebMessageAsJson(std::string_view json) override {
    posted.emplace_back(json);
    return Status::Ok();
  }
  std::vector<std::string> posted;
};

// The two engines differ in the program's bytes and in their data file, so a finished swap shows
// both as a.pak gone and as b.pak present.
const FileTree kOld{{"Quellix.exe", "engine 1.0"}, {"data/a.pak", "a"}};
const FileTree kNew{{"Quellix.exe", "engine 2.0"}, {"data/b.pak", "b"}};

// The manifest is computed before the stamps are added, so it lists only the engine files and not
// itself, version.txt or variant.txt.
FileTree Stamp(FileTree tree, const std::string& version) {
  tree["checksums.txt"] = ManifestFor(tree);
  tree["version.txt"] = version;
  tree["variant.txt"] = "cuda12";
  return tree;
}

// Writes the tree straight into the staging folder, as if download and extraction had already run,
// so only the apply step is exercised.
void Stage(const FileTree& tree) {
  for (const auto& [path, bytes] : tree) WriteFile(GetStagingDirectory() / path, bytes);
}

class ApplyEngineUpdate : public ::testing::Test {
 protected:
  // The update manager is a process-wide singleton, so its swap is replaced here with one that has
  // no grace period and no retry pause, which makes a blocked swap fail quickly.
  void SetUp() override {
    InstallEngine(kOld, "1.0.0");
    Stage(Stamp(kNew, "2.0.0"));
    manager().SetStagingSwap([] {
      StagingSwapOptions options = DefaultStagingSwapOptions();
      options.grace = std::chrono::milliseconds(0);
      options.retry_pause = std::chrono::milliseconds(0);
      return ApplyStagingUpdate(options);
    });
  }
  // Waits for any task still running, then puts back the default swap so later tests on the same
  // singleton do not inherit the fast one.
  void TearDown() override {
    EXPECT_TRUE(manager().WaitUntilIdle(std::chrono::seconds(60)));
    manager().SetStagingSwap([] { return ApplyStagingUpdate(); });
  }
  static UpdateManager& manager() { return UpdateManager::GetInstance(); }

  // The page's command, the task's end, and every queued message handed to the bridge.
  void ApplyAndDeliver() {
    bridge_.DispatchCommand(R"({"cmd":"applyEngineUpdate"})");
    // The reply is queued when the task ends, so draining the queue before the manager is idle
    // could miss it.
    ASSERT_TRUE(manager().WaitUntilIdle(std::chrono::seconds(60)));
    // The bridge turns each queued message into what it posts to the page, which RecordingPage
    // then keeps.
    for (const auto& [kind, text] : queue_.Messages()) bridge_.HandleMessage(kind, text);
  }

  // Declared first, so the temporary install is constructed before and destroyed after the
  // components and the bridge.
  TempInstall install_;
  RecordingUiQueue queue_;
  NoWindow window_;
  RecordingPage page_;
  LauncherComponents components_;
  // Built from the three members above, which are constructed first because they are declared
  // first.
  Bridge bridge_{window_, page_, components_};
};

TEST_F(ApplyEngineUpdate, SwapsTheStagedEngineAndRepliesWithItsVersion) {
  ApplyAndDeliver();
  // Exactly one reply: complete at 100 percent, staging no longer ready, and the version of the
  // engine that was swapped in.
  EXPECT_THAT(page_.posted, ElementsAre(R"({"updateState":"complete","updateProgress":100,)"
                                        R"("stagingReady":false,"currentVersion":"2.0.0"})"));
  EXPECT_EQ(ReadTree(GetEngineDirectory()), Stamp(kNew, "2.0.0"));
  EXPECT_FALSE(fs::exists(GetStagingDirectory()));
  EXPECT_FALSE(fs::exists(GetBackupDirectory()));
}

TEST_F(ApplyEngineUpdate, RunningEngineMakesItFailWithTheEngineAndStagingKept) {
  // A process holds a program image under the engine's bin folder, as a running engine would, so
  // the swap cannot complete.
  HoldingProcess engine(HoldKind::kProgramImage, GetEngineDirectory() / "bin");
  ASSERT_TRUE(engine.Holding());
  ApplyAndDeliver();
  // On failure the reply carries progress -1 and the error text, with no update state.
  EXPECT_THAT(page_.posted,
              ElementsAre(R"({"updateProgress":-1,"updateError":"Failed to apply staging update. )"
                          R"(Is the engine still running?"})"));
  // The old engine stays in place and the staged engine is kept, so a retry needs no new download.
  EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "engine 1.0");
  EXPECT_EQ(ReadFile(GetStagingDirectory() / "version.txt"), "2.0.0");

  // Once the engine has ended the page's retry goes through.
  engine.Release();
  // Cleared so that only the retry's replies are checked; the last one must be the completion.
  page_.posted.clear();
  ApplyAndDeliver();
  ASSERT_FALSE(page_.posted.empty());
  EXPECT_EQ(page_.posted.back(), R"({"updateState":"complete","updateProgress":100,)"
                                 R"("stagingReady":false,"currentVersion":"2.0.0"})");
  EXPECT_EQ(ReadFile(GetEngineDirectory() / "Quellix.exe"), "engine 2.0");
}

}  // namespace
}  // namespace quellix
