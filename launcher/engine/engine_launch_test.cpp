#include "launcher/engine/engine_launch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/hash/sha256.h"
#include "launcher/engine/launch_token.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/debug_stream.h"
#include "launcher/queue/ui_queue.h"
#include "tests/support/recording_ui_queue.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class EngineLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDebugStreamSinkForTesting([this](std::string_view text) { debug.emplace_back(text); });
  }
  void TearDown() override { SetDebugStreamSinkForTesting({}); }

  void InstallEngine() {
    testing::WriteFile(GetEngineExecutablePath(), kRecordingEngine);
    std::string error;
    ASSERT_TRUE(MakeExecutable(GetEngineExecutablePath(), error)) << error;
  }
  std::vector<std::string> WaitForArguments() {
    const auto path = GetEngineDirectory() / "args.txt";
    for (int i = 0; i < 1000 && !std::filesystem::exists(path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return Lines(testing::ReadFile(path));
  }
  void ReleaseEngine() { testing::WriteFile(GetEngineDirectory() / "release", ""); }

  testing::TempInstall install;
  testing::RecordingUiQueue queue;
  std::vector<std::string> debug;
};

TEST(FindPresetTest, Table) {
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
  const auto before = SystemUnixMilliseconds();
  const EngineLaunchResult launched = LaunchEngine(R"({"cmd":"launchEngine","preset":"sbs_lite"})");
  const auto after = SystemUnixMilliseconds();
  ASSERT_TRUE(launched.started);
  EXPECT_GT(launched.pid, 0);

  const auto lines = WaitForArguments();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], GetEngineDirectory().string());
  ASSERT_THAT(lines[1], StartsWith("--launcher-token="));
  const LaunchTokenCheck check = CheckLaunchToken(lines[1].substr(17));
  EXPECT_TRUE(check.valid) << check.error;
  EXPECT_GE(check.issued_at_ms, before);
  EXPECT_LE(check.issued_at_ms, after);
  EXPECT_EQ(lines[2], "--preset=sbs_lite");
  EXPECT_EQ(lines[3], "--launcher-dir=" + install.base().string());
  EXPECT_EQ(launched.arguments, std::vector<std::string>(lines.begin() + 1, lines.end()));

  EXPECT_THAT(debug, ElementsAre("[Launcher Host] Calculated Quellix.exe SHA256: " +
                                 ComputeFileSha256(GetEngineExecutablePath()) + "\n"));

  // Nothing is reported while the engine runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(queue.Messages(), IsEmpty());
  ReleaseEngine();
  ASSERT_TRUE(queue.WaitFor("engineExited", std::chrono::seconds(10)));
  EXPECT_THAT(queue.Messages(),
              ElementsAre(std::make_pair(static_cast<int>(BRIDGE_TO_PAGE_AND_SHOW),
                                         std::string(kEngineExitedMessage))));
}

TEST_F(EngineLaunchTest, WithoutPresetNoPresetArgument) {
  InstallEngine();
  ReleaseEngine();
  ASSERT_TRUE(LaunchEngine(R"({"cmd":"launchEngine"})").started);
  const auto lines = WaitForArguments();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_THAT(lines[1], StartsWith("--launcher-token=QXTOKEN_"));
  EXPECT_EQ(lines[2], "--launcher-dir=" + install.base().string());
  ASSERT_TRUE(queue.WaitFor("engineExited", std::chrono::seconds(10)));
}

TEST_F(EngineLaunchTest, ProgramUnpackedWithoutExecutePermissionStillStarts) {
  testing::WriteFile(GetEngineExecutablePath(), kRecordingEngine);  // mode 0644, as from a zip
  ReleaseEngine();
  ASSERT_TRUE(LaunchEngine(R"({"cmd":"launchEngine"})").started);
  EXPECT_EQ(WaitForArguments().size(), 3u);
  ASSERT_TRUE(queue.WaitFor("engineExited", std::chrono::seconds(10)));
}

TEST_F(EngineLaunchTest, MissingEngineIsReportedAndNotStarted) {
  const EngineLaunchResult launched = LaunchEngine(R"({"cmd":"launchEngine"})");
  EXPECT_FALSE(launched.started);
  EXPECT_THAT(debug,
              ElementsAre("[Launcher Host] Quellix.exe not found locally. Skipping integrity "
                          "hash check.\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_THAT(queue.Messages(), IsEmpty());
}

TEST_F(EngineLaunchTest, UnreadableEngineStillLaunchesAttemptWithEmptyHash) {
  // A folder in the program's place exists but cannot be hashed or started.
  std::filesystem::create_directories(GetEngineExecutablePath());
  const EngineLaunchResult launched = LaunchEngine(R"({"cmd":"launchEngine"})");
  EXPECT_FALSE(launched.started);
  EXPECT_THAT(debug, ElementsAre("[Launcher Host] Calculated Quellix.exe SHA256: \n"));
}

}  // namespace
}  // namespace quellix
