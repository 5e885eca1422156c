/*
 * Exercises UpdateManager end to end against a local HTTP test server. Scripted strategies set
 * each pipeline step's answer and record what they were given, and a manual clock records the
 * pipeline's pauses. Each test starts a task, waits for the worker with WaitUntilIdle, then
 * compares the messages posted for the page and the downloader log. The download's progress
 * reports are filtered out because their number depends on timing. The later tests cover the
 * one-task-at-a-time rule across updates, applies and RunIfIdle, and how destruction either
 * cancels a worker or leaves it running.
 */
#include "launcher/update/update_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "common/clock/manual_clock.h"
#include "common/hash/sha256.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/bridge/page_update_observer.h"
#include "tests/support/comma_locale.h"
#include "tests/support/http_test_server.h"
#include "tests/support/recording_ui_queue.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_builder.h"

namespace quellix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HttpTestServer;
using testing::ReadFile;
using testing::ServedFile;
using testing::TempInstall;
using testing::WriteFile;

// One mebibyte. Sizes, rates and free-space figures below are multiples of it.
constexpr uint64_t kMiB = 1048576;
// Upper bound for each WaitUntilIdle, so a worker that never finishes fails the test instead of
// hanging it.
constexpr auto kWait = std::chrono::seconds(20);

// A strategy whose answers the test chooses; it records what the pipeline asked of it.
struct StrategyScript {
  // Returned by GetRequiredDiskSpace whatever sizes it is passed. A value of 0 passes any
  // free-space figure.
  uint64_t required_space = 0;
  bool prepare_ok = true;
  std::string prepare_error;
  bool install_ok = true;
  std::string install_error;
  // Filled in by the strategy.
  std::string install_version;
  std::string install_variant;
  std::string installed_package;  // the package's bytes as the install step found them
  // Atomic because the worker thread sets these while the test thread reads them.
  std::atomic<bool> install_called{false};
  std::atomic<bool> succeeded{false};
  std::atomic<bool> destroyed{false};  // set on whichever thread drops the task last
};

class ScriptedStrategy : public IUpdateStrategy {
 public:
  // Holds the script by reference, so each script must outlive the strategy. The manager keeps the
  // strategy with its last task until the manager is destroyed or a new task replaces it.
  ScriptedStrategy(StrategyScript& script, std::filesystem::path base)
      : script_(script), base_(std::move(base)) {}
  ~ScriptedStrategy() override { script_.destroyed = true; }
  std::filesystem::path GetPackagePath() const override { return base_ / "tmp" / "package.zip"; }
  uint64_t GetRequiredDiskSpace(uint64_t, uint64_t) const override {
    return script_.required_space;
  }
  Status PrepareDestination() override {
    // tmp is created before the scripted failure, so the package folder exists in every case.
    std::filesystem::create_directories(base_ / "tmp");
    if (!script_.prepare_ok) return MakeError(ErrorCategory::kSystem, script_.prepare_error);
    return Status::Ok();
  }
  Status InstallPackage(const InstallContext& context) override {
    script_.install_called = true;
    script_.install_version = context.version;
    script_.install_variant = context.variant;
    // Read here, after the download and its digest check, to show which bytes the install step was
    // handed.
    script_.installed_package = ReadFile(GetPackagePath());
    // One report comes before the scripted outcome, so a failing install shows 90 and then the
    // error, while a good one shows 90 and 95.
    context.report_progress(90, kStateExtracting);
    if (!script_.install_ok) return MakeError(ErrorCategory::kArchive, script_.install_error);
    context.report_progress(95, kStateExtracting);
    return Status::Ok();
  }
  void OnSucceeded(const SuccessContext&) override { script_.succeeded = true; }

 private:
  StrategyScript& script_;
  std::filesystem::path base_;
};

class UpdateManagerTest : public ::testing::Test {
 protected:
  // Each test gets its own server. A failed start stops the test and shows the server's reason.
  void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.error(); }

  // Uses the test's manual clock and a fixed free-space answer, 1 TiB by default, so the disk
  // check never depends on the machine running the test.
  std::unique_ptr<UpdateManager> MakeManager(uint64_t free_bytes = 1ull << 40) {
    auto manager = std::make_unique<UpdateManager>(&clock_);
    manager->SetFreeSpaceQuery([free_bytes](uint64_t& available) {
      available = free_bytes;
      return true;
    });
    return manager;
  }

  bool Start(UpdateManager& manager, std::unique_ptr<IUpdateStrategy> strategy,
             const std::string& path, const std::string& sha256 = "") {
    // Returns only whether the start was accepted. The version 1.4.0 and the variant cuda12 are
    // fixed here.
    return manager.StartUpdateTask(Request(std::move(strategy), path, "1.4.0", "cuda12", sha256))
        .ok();
  }

  UpdateTaskRequest Request(std::unique_ptr<IUpdateStrategy> strategy, const std::string& path,
                            const std::string& version, const std::string& variant,
                            const std::string& sha256 = "",
                            IUpdateObserver* observer = &PageUpdateObserver::Instance()) {
    UpdateTaskRequest request;
    request.strategy = std::move(strategy);
    request.download_url = server_.Url(path);
    request.version = version;
    request.gpu_variant = variant;
    request.checksum_sha256 = sha256;
    request.observer = observer;
    return request;
  }

  // Messages of the page, without the download's progress reports (their number depends on
  // timing).
  std::vector<std::string> PageMessages() const {
    // Every message is also checked to be of kind BRIDGE_TO_PAGE; only those without the
    // "downloading" state text are kept.
    std::vector<std::string> texts;
    for (const auto& [kind, text] : queue_.Messages()) {
      EXPECT_EQ(kind, BRIDGE_TO_PAGE);
      if (text.find("\"downloading\"") == std::string::npos) texts.push_back(text);
    }
    return texts;
  }

  // The pipeline's log, read from downloader.log in the install folder.
  std::string Log() const { return ReadFile(install_ / "downloader.log"); }

  TempInstall install_;
  HttpTestServer server_;
  testing::RecordingUiQueue queue_;
  testing::ManualClock clock_;
};

TEST_F(UpdateManagerTest, DownloadPercentCoversZeroToNinety) {
  struct Case {
    uint64_t downloaded, total;
    int32_t percent;
  };
  // The cases expect the download to fill 0 to 90 percent, truncated. For example, 99 of 100 gives
  // 89.1, so 89, and 1 of 3 gives 30. A total of 0 gives 0, and more than the total is not held at
  // 90: 200 of 100 gives 180.
  const Case cases[] = {{0, 100, 0}, {50, 100, 45}, {100, 100, 90}, {99, 100, 89},
                        {1, 3, 30},  {5, 0, 0},     {200, 100, 180}};
  for (const Case& c : cases) EXPECT_EQ(DownloadPercent(c.downloaded, c.total), c.percent);
  // A count so large that the percent no longer fits is held at INT32_MAX.
  EXPECT_EQ(DownloadPercent(~uint64_t{0}, 1), INT32_MAX);
}

TEST_F(UpdateManagerTest, FiguresAreTruncatedAndHeldInRange) {
  struct Case {
    double value;
    int32_t expected;
  };
  // Truncation is toward zero, so -3.7 gives -3. Values outside int32, including infinity, are
  // held at the limits, and NaN gives 0.
  const Case cases[] = {{12.9, 12},
                        {-3.7, -3},
                        {0.0, 0},
                        {1e12, INT32_MAX},
                        {-1e12, INT32_MIN},
                        {2147483647.5, INT32_MAX},
                        {std::numeric_limits<double>::quiet_NaN(), 0},
                        {std::numeric_limits<double>::infinity(), INT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(TruncateToInt32(c.value), c.expected) << c.value;
}

TEST_F(UpdateManagerTest, DiskSpaceCheck) {
  struct Case {
    const char* name;
    uint64_t required;
    std::optional<uint64_t> available;  // nullopt: the query fails
    const char* expect_error;           // nullptr: the check passes
  };
  // The error shows MiB with one decimal. For example, 512 MiB plus kMiB*3/10 = 314572 bytes is
  // 512.2999 MiB, shown as 512.3. Exactly equal space passes, and a failing query lets the task go
  // on.
  const Case cases[] = {
      {"short", 2048 * kMiB, 1024 * kMiB, "DISK_SPACE_ERROR:2048.0:1024.0"},
      {"fractional", 1536 * kMiB, 512 * kMiB + kMiB * 3 / 10, "DISK_SPACE_ERROR:1536.0:512.3"},
      {"exactly enough", 700 * kMiB, 700 * kMiB, nullptr},
      {"query fails", 1ull << 50, std::nullopt, nullptr},
  };
  server_.Serve("/package.zip", ServedFile::Bytes("not a zip"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh install folder and queue for each case, so each case's log and messages stand alone.
    TempInstall install;
    testing::RecordingUiQueue queue;
    StrategyScript script;
    script.required_space = c.required;
    auto manager = std::make_unique<UpdateManager>(&clock_);
    manager->SetFreeSpaceQuery([&c](uint64_t& available) {
      if (!c.available) return false;
      available = *c.available;
      return true;
    });
    // Cleared for each case, so the request count checked below belongs to this case alone.
    server_.ClearRequests();
    ASSERT_TRUE(
        manager
            ->StartUpdateTask(Request(std::make_unique<ScriptedStrategy>(script, install.base()),
                                      "/package.zip", "1", "v"))
            .ok());
    ASSERT_TRUE(manager->WaitUntilIdle(kWait));
    const auto messages = queue.Messages();
    ASSERT_FALSE(messages.empty());
    const std::string log = ReadFile(install / "downloader.log");
    if (c.expect_error != nullptr) {
      EXPECT_EQ(messages.back().second, BuildErrorMessage(c.expect_error));
      EXPECT_THAT(log, HasSubstr(std::string("[UpdateManager] Disk space check failed: ") +
                                 c.expect_error));
      // A failed check ends the task after the size request, before any download.
      EXPECT_EQ(server_.Requests().size(), 1u) << "only the size request";
    } else {
      // The pipeline went on to the download and the install.
      EXPECT_TRUE(script.install_called.load());
      // A failing query writes no pass line, yet the install still runs.
      EXPECT_EQ(log.find("Disk space check passed") != std::string::npos, c.available.has_value());
    }
    EXPECT_THAT(log, HasSubstr("[UpdateManager] Required disk space: " +
                               std::to_string(c.required) + " bytes."));
  }
}

// The window toolkit adopts the user's locale; the page parses the sizes with a dot.
TEST_F(UpdateManagerTest, DiskSpaceTextUnderACommaLocale) {
  testing::CommaLocale locale;
  // Stops with installation instructions when the comma-decimal locale is not available on the
  // machine.
  ASSERT_TRUE(locale.active()) << testing::CommaLocale::kHowToInstall;
  server_.Serve("/package.zip", ServedFile::Bytes("not a zip"));
  TempInstall install;
  testing::RecordingUiQueue queue;
  StrategyScript script;
  script.required_space = 1536 * kMiB;
  auto manager = std::make_unique<UpdateManager>(&clock_);
  manager->SetFreeSpaceQuery([](uint64_t& available) {
    available = 512 * kMiB + kMiB * 3 / 10;
    return true;
  });
  ASSERT_TRUE(
      manager
          ->StartUpdateTask(Request(std::make_unique<ScriptedStrategy>(script, install.base()),
                                    "/package.zip", "1", "v"))
          .ok());
  ASSERT_TRUE(manager->WaitUntilIdle(kWait));
  const auto messages = queue.Messages();
  ASSERT_FALSE(messages.empty());
  // The decimal separator stays a dot, and the error carries updateProgress -1.
  EXPECT_EQ(messages.back().second,
            R"({"updateProgress":-1,"updateError":"DISK_SPACE_ERROR:1536.0:512.3"})");
  EXPECT_THAT(ReadFile(install / "downloader.log"),
              HasSubstr("[UpdateManager] Disk space check failed: DISK_SPACE_ERROR:1536.0:512.3"));
}

TEST_F(UpdateManagerTest, LauncherUpdateRunsTheInstallerThenAsksToCloseAfter500Ms) {
  // Stands in for the installer: records its arguments beside itself. It is started from its open
  // file, so a script's $0 names that descriptor, not the path.
  const std::string args_path = (install_ / "tmp" / "QuellixLauncher_Setup.exe").string() + ".args";
  // The script writes to a .tmp file and then renames it, so the poll below never reads a
  // half-written args file.
  const std::string installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args_path +
                                ".tmp' && mv '" + args_path + ".tmp' '" + args_path + "'\n";
  server_.Serve("/setup", ServedFile::Bytes(installer));
  auto manager = MakeManager();
  std::vector<std::string> messages_at_close;
  std::vector<std::chrono::milliseconds> sleeps_at_close;
  // Captures the messages and the clock's sleeps at the moment of the close request, to check
  // their order afterwards.
  manager->SetCloseRequestHandler([&] {
    messages_at_close = PageMessages();
    sleeps_at_close = clock_.Sleeps();
  });

  ASSERT_TRUE(manager
                  ->StartUpdateTask(Request(CreateUpdateStrategy(true, false), "/setup", "2.0.0",
                                            kLauncherVariant))
                  .ok());
  ASSERT_TRUE(manager->WaitUntilIdle(kWait));

  const std::string complete = BuildCompleteMessage("complete", false);
  // A launcher update reports only 95 (installing) before completing, with no extracting step.
  EXPECT_THAT(PageMessages(),
              ElementsAre(BuildProgressMessage(95, 0.0, 0, "installing"), complete));
  // The close request came after the completion message, after one 500 ms pause.
  ASSERT_FALSE(messages_at_close.empty());
  EXPECT_EQ(messages_at_close.back(), complete);
  // The manual clock records exactly one 500 ms sleep before the close request.
  EXPECT_THAT(sleeps_at_close, ElementsAre(std::chrono::milliseconds(500)));

  const std::filesystem::path setup = install_ / "tmp" / "QuellixLauncher_Setup.exe";
  const std::filesystem::path args = setup.string() + ".args";
  // The installer runs on its own after the task ends, so this loop polls for its args file up to
  // 500 times, 10 ms apart.
  for (int i = 0; i < 500 && !std::filesystem::exists(args); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Silent-install switches, with /DIR pointing at the install base.
  EXPECT_EQ(ReadFile(args), "/SILENT\n/SP-\n/NOICONS\n/DIR=" + install_.base().string() + "\n");

  const std::string log = Log();
  EXPECT_THAT(log, HasSubstr("[UpdateManager] Directly executing launcher installer setup: " +
                             setup.string()));
  EXPECT_THAT(log, HasSubstr("[UpdateManager] Installer executed successfully.\r\n"
                             "[UpdateManager] Update succeeded.\r\n"
                             "[UpdateManager] Launcher update completed. Posting WM_DESTROY in "
                             "500ms to exit and allow installer to replace files.\r\n"));
}

TEST_F(UpdateManagerTest, InstallerThatCannotStartIsReported) {
  server_.Serve("/setup", ServedFile::Bytes(std::string(64, '\x01')));  // no program format
  auto manager = MakeManager();
  bool close_requested = false;
  manager->SetCloseRequestHandler([&] { close_requested = true; });
  ASSERT_TRUE(manager
                  ->StartUpdateTask(Request(CreateUpdateStrategy(true, false), "/setup", "2.0.0",
                                            kLauncherVariant))
                  .ok());
  ASSERT_TRUE(manager->WaitUntilIdle(kWait));
  // A failed launch reports the errno, here ENOEXEC for bytes in no program format. No close
  // request follows.
  const std::string message =
      "Failed to execute installer setup package. Error code: " + std::to_string(ENOEXEC);
  EXPECT_THAT(PageMessages(), ElementsAre(BuildProgressMessage(95, 0.0, 0, "installing"),
                                          BuildErrorMessage(message)));
  EXPECT_THAT(Log(), HasSubstr("[UpdateManager] " + message));
  EXPECT_FALSE(close_requested);
}

TEST_F(UpdateManagerTest, InstallOutcomesReachThePage) {
  struct Case {
    const char* name;
    bool install_ok;
    std::vector<std::string> expect_messages;
    bool expect_succeeded;
  };
  const std::string p90 = BuildProgressMessage(90, 0.0, 0, "extracting");
  // Progress reports from InstallPackage carry 0 speed and 0 remaining seconds.
  const std::string p95 = BuildProgressMessage(95, 0.0, 0, "extracting");
  const Case cases[] = {
      {"installed", true, {p90, p95, BuildCompleteMessage("complete", false)}, true},
      {"install fails", false, {p90, BuildErrorMessage("install failed")}, false},
  };
  const std::string package = "the downloaded package";
  server_.Serve("/package.zip", ServedFile::Bytes(package));
  WriteFile(install_ / "served", package);
  // The digest is computed over a file holding the served bytes, so the download's SHA-256 check
  // passes and the install step runs.
  const std::string digest = ComputeFileSha256(install_ / "served");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempInstall install;
    testing::RecordingUiQueue queue;
    StrategyScript script;
    script.install_ok = c.install_ok;
    script.install_error = "install failed";
    auto manager = MakeManager();
    ASSERT_TRUE(
        manager
            ->StartUpdateTask(Request(std::make_unique<ScriptedStrategy>(script, install.base()),
                                      "/package.zip", "1.4.0", "cuda12", digest))
            .ok());
    ASSERT_TRUE(manager->WaitUntilIdle(kWait));
    std::vector<std::string> texts;
    for (const auto& [kind, text] : queue.Messages()) {
      if (text.find("\"downloading\"") == std::string::npos) texts.push_back(text);
    }
    EXPECT_EQ(texts, c.expect_messages);
    EXPECT_EQ(script.installed_package, package) << "installs the verified download";
    EXPECT_EQ(script.install_version, "1.4.0");
    EXPECT_EQ(script.install_variant, "cuda12");
    EXPECT_EQ(script.succeeded.load(), c.expect_succeeded);
    // Destroying the manager drops its last task, and the strategy with it.
    manager.reset();
    EXPECT_TRUE(script.destroyed);
  }
}

TEST_F(UpdateManagerTest, FailuresBeforeInstallReportOnceAndEndTheTask) {
  struct Case {
    const char* name;
    bool prepare_ok;
    const char* path;
    std::string expect_error;
    const char* expect_log;
  };
  const Case cases[] = {
      {"prepare fails", false, "/package.zip", "no room here",
       "[UpdateManager] PrepareDestination failed: no room here"},
      {"download fails", true, "/missing", "HTTP request error status: 404",
       "[UpdateManager] Download failed."},
  };
  server_.Serve("/package.zip", ServedFile::Bytes("zip"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempInstall install;
    testing::RecordingUiQueue queue;
    StrategyScript script;
    script.prepare_ok = c.prepare_ok;
    script.prepare_error = "no room here";
    auto manager = MakeManager();
    ASSERT_TRUE(
        manager
            ->StartUpdateTask(Request(std::make_unique<ScriptedStrategy>(script, install.base()),
                                      c.path, "1", "v"))
            .ok());
    ASSERT_TRUE(manager->WaitUntilIdle(kWait));
    EXPECT_FALSE(manager->IsRunning());
    const auto messages = queue.Messages();
    // Exactly one message, the failure. No completion message follows it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].second, BuildErrorMessage(c.expect_error));
    EXPECT_THAT(ReadFile(install / "downloader.log"), HasSubstr(c.expect_log));
  }
}

TEST_F(UpdateManagerTest, SecondTaskIsRefusedAndDestructionCancelsTheRunningOne) {
  // 8 MiB at 1 MiB/s: the first task is surely still downloading.
  server_.Serve("/slow.zip", ServedFile::Bytes(std::string(8 * kMiB, 's')).Rate(kMiB));
  auto manager = MakeManager();
  StrategyScript first;
  StrategyScript second;
  ASSERT_TRUE(
      Start(*manager, std::make_unique<ScriptedStrategy>(first, install_.base()), "/slow.zip"));
  EXPECT_TRUE(manager->IsRunning());
  // Refused while the first task runs, and the first task's strategy is left untouched.
  EXPECT_FALSE(
      Start(*manager, std::make_unique<ScriptedStrategy>(second, install_.base()), "/slow.zip"));
  EXPECT_TRUE(second.destroyed) << "a refused strategy is destroyed at once";
  EXPECT_FALSE(first.destroyed);
  EXPECT_TRUE(manager->IsRunning());

  // Wait until bytes flow, then end the manager: the download stops at its next chunk.
  for (int i = 0; i < 500 && !std::filesystem::exists(install_ / "tmp" / "package.zip.part"); ++i) {
    // Polls up to 500 times at 10 ms for the partial file, the sign that bytes are being written.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto started = std::chrono::steady_clock::now();
  manager.reset();
  // Well under the 5000 ms limit, so the worker stopped on the cancel flag rather than being left
  // behind.
  EXPECT_LT(std::chrono::steady_clock::now() - started, kShutdownWait);
  EXPECT_TRUE(first.destroyed);
  EXPECT_EQ(PageMessages().back(), BuildErrorMessage("Download cancelled."));
  // The partial download stays on disk after the cancel.
  EXPECT_TRUE(std::filesystem::exists(install_ / "tmp" / "package.zip.part"));
}

TEST_F(UpdateManagerTest, DestructionWaitsOnlySoLongForAWorkerThatCannotStop) {
  // No chunk arrives during the stall, so the cancel flag is never read; the stall limit ends
  // the transfer later.
  server_.Serve("/stalls.zip", ServedFile::Bytes(std::string(kMiB, 'z')).StallAfter(1));
  StrategyScript script;
  auto manager = MakeManager();
  HttpOptions options;
  options.stall_timeout = std::chrono::seconds(2);
  manager->SetHttpOptions(options);
  // The 100 ms shutdown wait ends long before the 2 s stall limit, so destruction detaches the
  // worker.
  manager->SetShutdownWait(std::chrono::milliseconds(100));
  ASSERT_TRUE(
      Start(*manager, std::make_unique<ScriptedStrategy>(script, install_.base()), "/stalls.zip"));
  for (int i = 0; i < 500 && !std::filesystem::exists(install_ / "tmp" / "package.zip.part"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const auto started = std::chrono::steady_clock::now();
  manager.reset();
  // Destruction returns after about the 100 ms wait, not after the stall.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_FALSE(script.destroyed.load()) << "the worker still holds its task";
  // The worker finishes on its own and drops the task (strategy included) when it ends.
  for (int i = 0; i < 1000 && !script.destroyed.load(); ++i) {
    // Polls up to 10 s for the worker to reach the stall limit and drop its task.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(script.destroyed.load());
  // The stalled transfer ended short and is reported as a size mismatch, not a cancel.
  EXPECT_EQ(PageMessages().back(),
            BuildErrorMessage("Download failed or incomplete. Size mismatch."));
}

TEST_F(UpdateManagerTest, NewTaskAfterAFinishedOneIsAccepted) {
  server_.Serve("/missing-twice", ServedFile::Bytes("x").HeadStatus(404));
  std::deque<StrategyScript> scripts;  // outlive the manager, which keeps the last strategy
  auto manager = MakeManager();
  for (int round = 0; round < 3; ++round) {
    StrategyScript& script = scripts.emplace_back();
    script.prepare_ok = false;
    script.prepare_error = "round " + std::to_string(round);
    // Each round starts after the previous one finished. StartLocked joins the old worker and
    // accepts the new task three times over.
    ASSERT_TRUE(Start(*manager, std::make_unique<ScriptedStrategy>(script, install_.base()),
                      "/missing-twice"));
    ASSERT_TRUE(manager->WaitUntilIdle(kWait));
    EXPECT_EQ(PageMessages().back(), BuildErrorMessage("round " + std::to_string(round)));
  }
}

TEST_F(UpdateManagerTest, MissingStrategyOrObserverIsHandled) {
  auto manager = MakeManager();
  // Without a strategy the start is refused before any task exists.
  EXPECT_FALSE(manager->StartUpdateTask(Request(nullptr, "/x", "1", "v", "", nullptr)).ok());
  StrategyScript script;
  script.prepare_ok = false;
  ASSERT_TRUE(
      manager
          ->StartUpdateTask(Request(std::make_unique<ScriptedStrategy>(script, install_.base()),
                                    "/x", "1", "v", "", nullptr))
          .ok());
  ASSERT_TRUE(manager->WaitUntilIdle(kWait));
  // The null-observer task still runs and fails in preparation, but nothing is posted.
  EXPECT_TRUE(queue_.Messages().empty()) << "no observer, nothing reported";
}

// Records the end of an apply task.
class RecordingApplyObserver : public IApplyObserver {
 public:
  void OnStagingApplied(bool applied, const std::string& engine_version) override {
    // Locked because the worker thread writes here while the test thread calls results().
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back((applied ? "applied " : "failed ") + engine_version);
  }
  std::vector<std::string> results() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return results_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> results_;
};

TEST_F(UpdateManagerTest, ApplyTaskRunsTheSwapOnTheWorkerAndReportsTheInstalledVersion) {
  struct Case {
    bool swap_result;
    std::string expected;
  };
  // The swap writes engine/version.txt as 2.0.0 on success, and that version is what gets
  // reported. A failed swap reports an empty version, hence "failed ".
  for (const Case& c : {Case{true, "applied 2.0.0"}, Case{false, "failed "}}) {
    TempInstall install;
    auto manager = MakeManager();
    std::thread::id swap_thread;
    manager->SetStagingSwap([&] {
      swap_thread = std::this_thread::get_id();
      if (c.swap_result) WriteFile(install / "engine" / "version.txt", "2.0.0");
      return c.swap_result;
    });
    RecordingApplyObserver observer;
    ASSERT_TRUE(manager->StartApplyTask(&observer).ok());
    ASSERT_TRUE(manager->WaitUntilIdle(kWait));
    EXPECT_THAT(observer.results(), ElementsAre(c.expected));
    EXPECT_NE(swap_thread, std::this_thread::get_id()) << "the swap never runs on the caller";
  }
}

TEST_F(UpdateManagerTest, ApplyAndStagingRemovalAreRefusedWhileAnUpdateRuns) {
  server_.Serve("/slow.zip", ServedFile::Bytes(std::string(8 * kMiB, 's')).Rate(kMiB));
  auto manager = MakeManager();
  int swaps = 0;
  manager->SetStagingSwap([&] {
    ++swaps;
    return true;
  });
  StrategyScript script;
  ASSERT_TRUE(
      Start(*manager, std::make_unique<ScriptedStrategy>(script, install_.base()), "/slow.zip"));

  RecordingApplyObserver observer;
  const Status apply = manager->StartApplyTask(&observer);
  // An apply is refused with kBusy while an update runs.
  ASSERT_FALSE(apply.ok());
  EXPECT_EQ(apply.error().category, ErrorCategory::kBusy);
  bool removed = false;
  // Refused, so the work is never called.
  EXPECT_FALSE(manager->RunIfIdle("Staging removal", [&] { removed = true; }).ok());
  EXPECT_FALSE(removed);
  EXPECT_THAT(Log(), HasSubstr("[UpdateManager] Apply of the staged engine refused: a task is "
                               "running.\r\n"));
  EXPECT_THAT(Log(), HasSubstr("[UpdateManager] Staging removal refused: a task is running.\r\n"));

  manager.reset();  // cancels the download
  // Neither the swap nor the apply observer ran at any point.
  EXPECT_EQ(swaps, 0);
  EXPECT_TRUE(observer.results().empty());
}

TEST_F(UpdateManagerTest, UpdateAndStagingRemovalWaitForARunningApply) {
  auto manager = MakeManager();
  std::mutex gate;
  // The test holds gate, so the swap blocks on it until hold.unlock(), which keeps the apply task
  // running.
  std::unique_lock<std::mutex> hold(gate);
  std::atomic<bool> swap_started{false};
  manager->SetStagingSwap([&] {
    swap_started = true;
    std::lock_guard<std::mutex> wait_for_test(gate);
    return false;
  });
  RecordingApplyObserver observer;
  ASSERT_TRUE(manager->StartApplyTask(&observer).ok());
  // Polls up to 10 s (2000 × 5 ms) for the worker to enter the swap.
  for (int i = 0; i < 2000 && !swap_started.load(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(swap_started.load());

  StrategyScript script;
  EXPECT_FALSE(
      Start(*manager, std::make_unique<ScriptedStrategy>(script, install_.base()), "/any.zip"));
  EXPECT_FALSE(manager->StartApplyTask(&observer).ok()) << "one apply at a time";
  bool removed = false;
  EXPECT_FALSE(manager->RunIfIdle("Staging removal", [&] { removed = true; }).ok());
  EXPECT_FALSE(removed);

  // Releasing gate lets the swap return false, which ends the apply task.
  hold.unlock();
  ASSERT_TRUE(manager->WaitUntilIdle(kWait));
  EXPECT_THAT(observer.results(), ElementsAre("failed "));
  // Once the manager is idle, RunIfIdle runs the work on this thread.
  EXPECT_TRUE(manager->RunIfIdle("Staging removal", [&] { removed = true; }).ok());
  EXPECT_TRUE(removed);
}

TEST(UpdateManagerSingletonTest, GetInstanceAlwaysGivesTheSameManager) {
  UpdateManager* first = &UpdateManager::GetInstance();
  // Another thread receives the same object, because the function-local static is initialised only
  // once.
  std::thread other([&] { EXPECT_EQ(&UpdateManager::GetInstance(), first); });
  other.join();
  // Nothing in this test starts a task on the process-wide manager.
  EXPECT_FALSE(first->IsRunning());
}

}  // namespace
}  // namespace quellix
