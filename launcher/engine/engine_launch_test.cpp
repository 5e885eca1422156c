/*
 * Tests the preset lookup and the argument builder with tables, then drives EngineSession with a
 * shell script written into a temporary install. The script writes its working directory and
 * arguments to args.txt beside itself, then waits for a release file. This lets each test control
 * when the engine ends and check the arguments, the debug output and the exit codes reported.
 * Further cases cover a missing or unstartable program, a second launch, a watcher that cannot
 * start, and process descriptors that cannot be opened.
 */
#include "launcher/engine/engine_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <errno.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "common/hash/sha256.h"
#include "common/process/process_testing.h"
#include "launcher/engine/launch_token.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/debug_stream.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A stand-in engine: records its working directory and arguments, one per line, then waits until
// the test allows it to end (at most ~10 s).
constexpr char kRecordingEngine[] =
    "#!/bin/sh\n"
    "out=\"$(dirname \"$0\")/args.txt\"\n"
    "printf '%s\\n' \"$PWD\" \"$@\" > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n"
    "i=0\n"
    "while [ ! -e \"$(dirname \"$0\")/release\" ] && [ $i -lt 1000 ]; do sleep 0.01; i=$((i+1)); "
    "done\n";

// A final line without a newline is still returned; an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Records the exit codes the session reports, from whichever thread reports them.
class ExitRecorder {
 public:
  // The callback points at this recorder and runs on a watcher thread. The mutex guards codes_
  // against readers on the test thread, and notify_all wakes WaitForExits.
  EngineExitCallback Callback() {
    return [this](int exit_code) {
      std::lock_guard<std::mutex> lock(mutex_);
      codes_.push_back(exit_code);
      changed_.notify_all();
    };
  }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_;
  }
  // Safety net only: the engines in these tests end as soon as they are released.
  bool WaitForExits(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before waiting and after every wake, so exits already recorded
    // count and spurious wakes are ignored. A false result means fewer than count arrived within
    // 20 seconds.
    return changed_.wait_for(lock, std::chrono::seconds(20),
                             [&] { return codes_.size() >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> codes_;
};

class EngineLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each debug stream write is stored under debug_mutex, the same lock Debug() takes when it
    // copies.
    SetDebugStreamSinkForTesting([this](std::string_view text) {
      std::lock_guard<std::mutex> lock(debug_mutex);
      debug.emplace_back(text);
    });
  }
  void TearDown() override {
    SetDebugStreamSinkForTesting({});
    // Puts the pidfd failure code back to 0, undoing what the parameterised test sets.
    SetPidfdOpenFailureForTesting(0);
  }

  Result<EngineLaunch> Launch(std::string_view command) {
    return session.Launch(command, exits.Callback());
  }
  std::vector<std::string> Debug() {
    std::lock_guard<std::mutex> lock(debug_mutex);
    return debug;
  }

  // A fresh file has no execute permission, so MakeExecutable is called here. A failed ASSERT in
  // this void helper only returns from the helper.
  void InstallEngine() {
    testing::WriteFile(GetEngineExecutablePath(), kRecordingEngine);
    ASSERT_TRUE(MakeExecutable(GetEngineExecutablePath()).ok());
  }
  // Polls up to 1000 times at 5 ms, about 5 seconds. The script writes args.txt.tmp and renames
  // it, so the file appears complete or not at all.
  std::vector<std::string> WaitForArguments() {
    const auto path = GetEngineDirectory() / "args.txt";
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Lines(testing::ReadFile(path));
  }
  // The release file ends the script's wait loop. Writing it before a launch makes the engine end
  // as soon as it has recorded its arguments.
  void ReleaseEngine() { testing::WriteFile(GetEngineDirectory() / "release", ""); }

  testing::TempInstall install;
  ExitRecorder exits;
  EngineSession session;
  std::mutex debug_mutex;
  std::vector<std::string> debug;
};

TEST(FindPresetTest, Table) {
  // A match needs the exact fragment: no space after the colon and a closing quote right after the
  // name. Different case or extra characters mean no match. When two presets appear, the earlier
  // table entry wins whatever its place in the text.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"cmd":"launchEngine"})", ""},
      {R"({"cmd":"launchEngine","preset":"glass3d"})", "glass3d"},
      {R"({"cmd":"launchEngine","preset":"shutter3d"})", "shutter3d"},
      {R"({"cmd":"launchEngine","preset":"depthonly"})", "depthonly"},
      {R"({"cmd":"launchEngine","preset":"sbs_lite"})", "sbs_lite"},
      {R"({"cmd":"launchEngine","preset":"anaglyph"})", "anaglyph"},
      // Table order wins over text order.
      {R"({"preset":"anaglyph","x":{"preset":"glass3d"}})", "glass3d"},
      {R"({"preset":"sbs_lite","y":{"preset":"shutter3d"}})", "shutter3d"},
      {R"({"cmd":"launchEngine","preset":"vr"})", ""},
      {R"({"cmd":"launchEngine","preset":"Glass3d"})", ""},
      {R"({"cmd":"launchEngine","preset": "glass3d"})", ""},
      {R"({"cmd":"launchEngine","preset":"glass3dx"})", ""},
  };
  for (const auto& [command, preset] : cases) EXPECT_EQ(FindPreset(command), preset) << command;
}

TEST(BuildEngineArgumentsTest, Table) {
  struct Case {
    std::string preset;
    std::filesystem::path base;
    std::vector<std::string> expected;
  };
  // A trailing slash is trimmed, but the root keeps its single slash. A space stays inside the
  // argument, since nothing is quoted.
  const Case cases[] = {
      {"", "/opt/quellix", {"--launcher-token=T", "--launcher-dir=/opt/quellix"}},
      {"glass3d",
       "/opt/quellix",
       {"--launcher-token=T", "--preset=glass3d", "--launcher-dir=/opt/quellix"}},
      {"", "/opt/quellix/", {"--launcher-token=T", "--launcher-dir=/opt/quellix"}},
      {"", "/", {"--launcher-token=T", "--launcher-dir=/"}},
      {"", "/opt/with space", {"--launcher-token=T", "--launcher-dir=/opt/with space"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildEngineArguments("T", c.preset, c.base), c.expected) << c.base;
  }
}

TEST_F(EngineLaunchTest, StartsEngineInEngineFolderAndReportsExit) {
  InstallEngine();
  // The token carries its issue time, and reading the clock on both sides of Launch checks that
  // the token was made during this call.
  const auto before = SystemUnixMilliseconds();
  const Result<EngineLaunch> launched = Launch(R"({"cmd":"launchEngine","preset":"sbs_lite"})");
  const auto after = SystemUnixMilliseconds();
  ASSERT_TRUE(launched.ok()) << launched.message();
  EXPECT_GT(launched->pid, 0);

  const auto lines = WaitForArguments();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], GetEngineDirectory().string());
  ASSERT_THAT(lines[1], StartsWith("--launcher-token="));
  // 17 is the length of "--launcher-token=", leaving only the token.
  const LaunchTokenCheck check = CheckLaunchToken(lines[1].substr(17));
  EXPECT_TRUE(check.valid) << check.error;
  EXPECT_GE(check.issued_at_ms, before);
  EXPECT_LE(check.issued_at_ms, after);
  EXPECT_EQ(lines[2], "--preset=sbs_lite");
  EXPECT_EQ(lines[3], "--launcher-dir=" + install.base().string());
  EXPECT_EQ(launched->arguments, std::vector<std::string>(lines.begin() + 1, lines.end()));

  // A normal launch logs only the hash line: the file exists, so the not-found message is skipped,
  // and the watcher starts, so no failure is logged.
  EXPECT_THAT(Debug(), ElementsAre("[Launcher Host] Calculated Quellix.exe SHA256: " +
                                   ComputeFileSha256(GetEngineExecutablePath()) + "\n"));

  // Nothing is reported while the engine runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(exits.Codes(), IsEmpty());
  EXPECT_TRUE(session.EngineRunning());
  ReleaseEngine();
  ASSERT_TRUE(exits.WaitForExits(1));
  EXPECT_THAT(exits.Codes(), ElementsAre(0));
  // The watcher clears running before it calls the callback, so once the exit is recorded
  // EngineRunning is already false.
  EXPECT_FALSE(session.EngineRunning());
}

TEST_F(EngineLaunchTest, WithoutPresetNoPresetArgument) {
  InstallEngine();
  // Released before the launch; the final WaitForExits lets the watcher finish before the fixture
  // is torn down.
  ReleaseEngine();
  ASSERT_TRUE(Launch(R"({"cmd":"launchEngine"})").ok());
  const auto lines = WaitForArguments();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[1], StartsWith("--launcher-token=QXTOKEN_"));
  EXPECT_EQ(lines[2], "--launcher-dir=" + install.base().string());
  ASSERT_TRUE(exits.WaitForExits(1));
}

TEST_F(EngineLaunchTest, ProgramUnpackedWithoutExecutePermissionStillStarts) {
  testing::WriteFile(GetEngineExecutablePath(), kRecordingEngine);  // mode 0644, as from a zip
  ReleaseEngine();
  // Launch calls MakeExecutable on a regular file before spawning, so the script starts despite
  // its mode.
  ASSERT_TRUE(Launch(R"({"cmd":"launchEngine"})").ok());
  EXPECT_EQ(WaitForArguments().size(), 3u);
  ASSERT_TRUE(exits.WaitForExits(1));
}

TEST_F(EngineLaunchTest, MissingEngineIsReportedAndNotStarted) {
  // Nothing is installed, so the hash is skipped and the spawn fails with ENOENT. That failure is
  // returned as kSystem before running is set.
  const Result<EngineLaunch> launched = Launch(R"({"cmd":"launchEngine"})");
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error().category, ErrorCategory::kSystem);
  EXPECT_EQ(launched.error().code, ENOENT);
  EXPECT_THAT(Debug(),
              ElementsAre("[Launcher Host] Quellix.exe not found locally. Skipping integrity "
                          "hash check.\n"));
  EXPECT_FALSE(session.EngineRunning());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(exits.Codes(), IsEmpty());
}

TEST_F(EngineLaunchTest, UnreadableEngineStillLaunchesAttemptWithEmptyHash) {
  // A folder in the program's place exists but cannot be hashed or started.
  std::filesystem::create_directories(GetEngineExecutablePath());
  // exists is true for the folder, so the hash line is written with an empty hash. is_regular_file
  // is false, so MakeExecutable is skipped and the spawn fails.
  const Result<EngineLaunch> launched = Launch(R"({"cmd":"launchEngine"})");
  EXPECT_FALSE(launched.ok());
  EXPECT_THAT(Debug(), ElementsAre("[Launcher Host] Calculated Quellix.exe SHA256: \n"));
}

TEST_F(EngineLaunchTest, SecondLaunchIsRefusedWhileTheEngineRuns) {
  InstallEngine();
  ASSERT_TRUE(Launch(R"({"cmd":"launchEngine"})").ok());
  ASSERT_EQ(WaitForArguments().size(), 3u);
  // Removing args.txt shows whether the refused launch started a second engine.
  std::filesystem::remove(GetEngineDirectory() / "args.txt");

  const Result<EngineLaunch> second = Launch(R"({"cmd":"launchEngine","preset":"glass3d"})");
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().category, ErrorCategory::kBusy);
  EXPECT_THAT(Debug(), Contains("[Launcher Host] The engine is already running; launch request "
                                "ignored.\n"));
  EXPECT_FALSE(std::filesystem::exists(GetEngineDirectory() / "args.txt")) << "started twice";

  // Once it has ended, the next launch goes ahead.
  ReleaseEngine();
  // Waiting for the first exit matters here: running is already clear by then, so the next launch
  // is not refused.
  ASSERT_TRUE(exits.WaitForExits(1));
  ASSERT_TRUE(Launch(R"({"cmd":"launchEngine"})").ok());
  EXPECT_EQ(WaitForArguments().size(), 3u);
  ASSERT_TRUE(exits.WaitForExits(2));
}

TEST_F(EngineLaunchTest, WatcherThatCannotStartIsLoggedAndTheEngineRunsOn) {
  // This starter throws the error std::thread throws when no thread can be created, which drives
  // the catch path in Launch.
  EngineSession starved([](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "thread");
  });
  InstallEngine();
  Result<EngineLaunch> launched = MakeError(ErrorCategory::kSystem, "not run");
  // Launch catches the throw, logs it, stores the pid as unwatched and still returns the launch.
  ASSERT_NO_THROW(launched = starved.Launch(R"({"cmd":"launchEngine"})", exits.Callback()));
  ASSERT_TRUE(launched.ok()) << launched.message();
  EXPECT_THAT(Debug(),
              Contains(StartsWith("[Launcher Host] Could not watch the engine process: ")));
  ASSERT_EQ(WaitForArguments().size(), 3u);
  EXPECT_TRUE(starved.EngineRunning());
  EXPECT_FALSE(starved.Launch(R"({"cmd":"launchEngine"})", exits.Callback()).ok());

  // Without a watcher the end is found by the next look, which also collects the engine.
  ReleaseEngine();
  // Each EngineRunning call waits on the unwatched pid with a zero timeout. Polling up to 2000
  // times at 10 ms allows about 20 seconds.
  for (int i = 0; i < 2000 && starved.EngineRunning(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(starved.EngineRunning());
  // kNoSuchProcess shows that the zero-timeout look collected the ended engine. No callback ran,
  // because no watcher held it.
  EXPECT_EQ(WaitForProcess(launched->pid, std::chrono::milliseconds(0)).outcome,
            WaitOutcome::kNoSuchProcess)
      << "left unreaped";
  EXPECT_THAT(exits.Codes(), IsEmpty());
}

class EngineLaunchWithoutPidfdTest : public EngineLaunchTest,
                                     public ::testing::WithParamInterface<int> {};

TEST_P(EngineLaunchWithoutPidfdTest, ExitIsReportedOnlyWhenTheEngineEnds) {
#ifdef _WIN32
  GTEST_SKIP() << "process descriptors are Linux's; Windows waits on the process handle itself";
#endif
  // Forces opening a process descriptor to fail with this errno, so the watcher must wait without
  // one.
  SetPidfdOpenFailureForTesting(GetParam());
  InstallEngine();
  const Result<EngineLaunch> launched = Launch(R"({"cmd":"launchEngine"})");
  ASSERT_TRUE(launched.ok()) << launched.message();
  ASSERT_EQ(WaitForArguments().size(), 3u);
  // The pause gives any early report time to show up before the checks that none came.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_THAT(exits.Codes(), IsEmpty()) << "reported while the engine runs";
  EXPECT_TRUE(session.EngineRunning());
  EXPECT_FALSE(Launch(R"({"cmd":"launchEngine"})").ok());

  ReleaseEngine();
  ASSERT_TRUE(exits.WaitForExits(1));
  EXPECT_THAT(exits.Codes(), ElementsAre(0));
  EXPECT_EQ(WaitForProcess(launched->pid, std::chrono::milliseconds(0)).outcome,
            WaitOutcome::kNoSuchProcess)
      << "left unreaped";
}

INSTANTIATE_TEST_SUITE_P(Refusals, EngineLaunchWithoutPidfdTest, ::testing::Values(ENOSYS, EPERM),
                         [](const auto& case_info) {
                           return std::string(case_info.param == ENOSYS ? "NoSyscall"
                                                                        : "Forbidden");
                         });

}  // namespace
}  // namespace quellix
