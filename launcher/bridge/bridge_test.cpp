/*
 * Tests of the bridge against recording fakes for the window, the web host and the components. The
 * fixture routes debug-stream output into a vector and reads the diagnostic log from a temporary
 * install, so each test can check the calls made, the JSON posted and the lines written. Table
 * tests build fresh fakes per case so counts never carry over.
 */
#include "launcher/bridge/bridge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/bridge/page_messages.h"
#include "launcher/log/debug_stream.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/queue/ui_queue.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Window and web host calls of one test, in the order they happened across both fakes.
using CallSequence = std::vector<std::string>;

// Each override records a short name; ShowErrorBox also records the text after "box:".
class FakeWindow : public IMainWindow {
 public:
  void ShowAndRaise() override { Record("show"); }
  void Hide() override { Record("hide"); }
  void Minimize() override { Record("minimize"); }
  void Destroy() override { Record("destroy"); }
  void StartDrag() override { Record("drag"); }
  void ShowErrorBox(const std::string& text) override { Record("box:" + text); }
  // Calls go to this fake's own list and, when set, to the sequence shared with the web host fake,
  // which keeps their relative order.
  void Record(const std::string& call) {
    calls.push_back(call);
    if (sequence != nullptr) sequence->push_back(call);
  }
  std::vector<std::string> calls;
  CallSequence* sequence = nullptr;
};

class FakeWebHost : public IWebHost {
 public:
  bool IsReady() const override { return ready; }
  // The text is recorded even when refused and even when not ready, so an empty posted list proves
  // the bridge itself skipped the post.
  Status PostWebMessageAsJson(std::string_view json) override {
    posted.emplace_back(json);
    if (sequence != nullptr) sequence->push_back("post:" + std::string(json));
    // A non-zero refused_with becomes a refusal carrying that code, as the real host would report.
    return refused_with == 0 ? Status::Ok() : PostRefused(refused_with);
  }
  bool ready = true;
  int32_t refused_with = 0;
  std::vector<std::string> posted;
  CallSequence* sequence = nullptr;
};

struct StartedUpdate {
  bool is_launcher;
  UpdateRequest request;
};

// Counts each component call and returns the configured outcome for updates and launches.
class FakeComponents : public IBridgeComponents {
 public:
  bool StartUpdate(bool is_launcher, const UpdateRequest& request) override {
    updates.push_back({is_launcher, request});
    return accept_update;
  }
  void StartApplyStagingUpdate() override { ++applies; }
  std::string ReadEngineVersion() override { return engine_version; }
  EnvironmentReport GatherEnvironmentReport() override {
    ++reports;
    EnvironmentReport report;
    // The model holds double quotes so the report test can check escaping.
    report.gpu = {"NVIDIA", "GeForce \"X\"", 89};
    report.device_fingerprint = "f00d";
    report.os_version = "Test OS";
    report.engine_variant = "cuda12";
    report.current_version = "1.4.2";
    report.launcher_version = "0.1.0";
    return report;
  }
  bool LaunchEngine(std::string_view command) override {
    launches.emplace_back(command);
    return launch_ok;
  }
  std::vector<StartedUpdate> updates;
  bool accept_update = true;
  int applies = 0;
  std::string engine_version = "1.4.2";
  int reports = 0;
  std::vector<std::string> launches;
  bool launch_ok = true;
};

class BridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Debug-stream lines of the code under test land in the debug vector instead of the real
    // stream.
    SetDebugStreamSinkForTesting([this](std::string_view text) { debug.emplace_back(text); });
  }
  // The sink is reset so later tests do not write into this destroyed fixture.
  void TearDown() override { SetDebugStreamSinkForTesting({}); }
  // The diagnostic log is read from the temporary install directory.
  std::string Log() const { return testing::ReadFile(install / kDiagnosticLogName); }

  testing::TempInstall install;
  FakeWindow window;
  FakeWebHost web;
  FakeComponents components;
  // Declared after the fakes, so by member order it is constructed after the objects it refers to.
  Bridge bridge{window, web, components};
  std::vector<std::string> debug;
};

// Which action each command runs; the first fragment in table order wins.
TEST_F(BridgeTest, DispatchTable) {
  struct Case {
    const char* command;
    std::vector<std::string> window_calls;
    size_t updates, applies, reports, launches;
  };
  // The last two cases show that nested command fragments never add a second action: the earlier
  // command in dispatch order wins regardless of where it sits in the text.
  const Case cases[] = {
      {R"({"cmd":"minimizeLauncher"})", {"minimize"}, 0, 0, 0, 0},
      {R"({"cmd":"closeLauncher"})", {"destroy"}, 0, 0, 0, 0},
      {R"({"cmd":"startDrag"})", {"drag"}, 0, 0, 0, 0},
      {R"({"cmd":"startUpdate","downloadUrl":"http://h/p.zip"})", {}, 1, 0, 0, 0},
      {R"({"cmd":"startLauncherUpdate","downloadUrl":"http://h/s"})", {}, 1, 0, 0, 0},
      {R"({"cmd":"applyEngineUpdate"})", {}, 0, 1, 0, 0},
      {R"({"cmd":"startEnvironmentCheck"})", {}, 0, 0, 1, 0},
      {R"({"cmd":"launchEngine"})", {"hide"}, 0, 0, 0, 1},
      // Ignored by the host.
      {R"({"cmd":"setLanguage","lang":"en"})", {}, 0, 0, 0, 0},
      {R"({"cmd":"logoutSubmit"})", {}, 0, 0, 0, 0},
      {R"({"cmd": "closeLauncher"})", {}, 0, 0, 0, 0},
      {R"({"cmd":"CloseLauncher"})", {}, 0, 0, 0, 0},
      {"not json at all", {}, 0, 0, 0, 0},
      // One message runs one command: minimise comes before close in the order.
      {R"({"cmd":"closeLauncher","x":{"cmd":"minimizeLauncher"}})", {"minimize"}, 0, 0, 0, 0},
      // startUpdate is tested before launchEngine whatever the text order.
      {R"({"cmd":"launchEngine","y":{"cmd":"startUpdate","downloadUrl":"u"}})", {}, 1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    FakeWindow w;
    FakeWebHost h;
    FakeComponents comp;
    Bridge b(w, h, comp);
    // BRIDGE_FROM_PAGE is used as the kind, so each case goes through the command path.
    b.HandleMessage(BRIDGE_FROM_PAGE, c.command);
    EXPECT_EQ(w.calls, c.window_calls) << c.command;
    EXPECT_EQ(comp.updates.size(), c.updates) << c.command;
    EXPECT_EQ(comp.applies, static_cast<int>(c.applies)) << c.command;
    EXPECT_EQ(comp.reports, static_cast<int>(c.reports)) << c.command;
    EXPECT_EQ(comp.launches.size(), c.launches) << c.command;
  }
}

// The URL arrives with escaped slashes and comes out with plain ones; a successful start posts
// nothing and writes no debug line.
TEST_F(BridgeTest, StartUpdateExtractsFields) {
  bridge.HandleMessage(
      BRIDGE_FROM_PAGE,
      R"({"cmd":"startUpdate","downloadUrl":"https:\/\/cdn.test\/e\/1.zip","version":"1.2.0",)"
      R"("gpuVariant":"cuda12","checksumSha256":"ABCDEF","uncompressedSizeBytes":5000,"isDelta":true})");
  ASSERT_EQ(components.updates.size(), 1u);
  const StartedUpdate& u = components.updates[0];
  EXPECT_FALSE(u.is_launcher);
  EXPECT_EQ(u.request.download_url, "https://cdn.test/e/1.zip");
  EXPECT_EQ(u.request.version, "1.2.0");
  EXPECT_EQ(u.request.gpu_variant, "cuda12");
  EXPECT_EQ(u.request.checksum_sha256, "ABCDEF");
  EXPECT_EQ(u.request.uncompressed_size, 5000u);
  EXPECT_TRUE(u.request.is_delta);
  EXPECT_THAT(web.posted, IsEmpty());
  EXPECT_THAT(debug, IsEmpty());
}

TEST_F(BridgeTest, DeltaFlagSelectsStrategy) {
  // Only the unquoted literal true counts; a quoted "true" or a missing field gives false, and a
  // launcher update is never a delta even when asked.
  const std::pair<const char*, bool> cases[] = {
      {R"({"cmd":"startUpdate","downloadUrl":"u","isDelta":true})", true},
      {R"({"cmd":"startUpdate","downloadUrl":"u","isDelta":false})", false},
      {R"({"cmd":"startUpdate","downloadUrl":"u"})", false},
      {R"({"cmd":"startUpdate","downloadUrl":"u","isDelta":"true"})", false},
      {R"({"cmd":"startLauncherUpdate","downloadUrl":"u","isDelta":true})", false},
  };
  for (const auto& [command, delta] : cases) {
    FakeComponents comp;
    // The fixture's window and web host are reused, but a fresh components fake keeps each case at
    // one update.
    Bridge b(window, web, comp);
    b.DispatchCommand(command);
    ASSERT_EQ(comp.updates.size(), 1u) << command;
    EXPECT_EQ(comp.updates[0].request.is_delta, delta) << command;
  }
}

// The page's gpuVariant of cuda12 is replaced by "launcher", while version and size still come
// from the command.
TEST_F(BridgeTest, LauncherUpdatePassesLauncherAsVariant) {
  bridge.DispatchCommand(
      R"({"cmd":"startLauncherUpdate","downloadUrl":"http://h/QuellixLauncher_Setup.exe",)"
      R"("version":"2.0.0","gpuVariant":"cuda12","checksumSha256":"aa","uncompressedSizeBytes":7})");
  ASSERT_EQ(components.updates.size(), 1u);
  EXPECT_TRUE(components.updates[0].is_launcher);
  EXPECT_EQ(components.updates[0].request.gpu_variant, "launcher");
  EXPECT_EQ(components.updates[0].request.version, "2.0.0");
  EXPECT_EQ(components.updates[0].request.uncompressed_size, 7u);
}

TEST_F(BridgeTest, UpdateRefusalsWriteDebugLines) {
  struct Case {
    const char* command;
    bool accept;
    std::vector<std::string> debug_lines;
  };
  // The accepting cases all lack a URL, so StartUpdate is never reached; the refusing cases have a
  // URL, so one call is recorded before the failure line.
  const Case cases[] = {
      {R"({"cmd":"startUpdate"})",
       true,
       {"[Launcher Host] Empty download URL in startUpdate command.\n"}},
      {R"({"cmd":"startLauncherUpdate","downloadUrl":""})",
       true,
       {"[Launcher Host] Empty download URL in startLauncherUpdate command.\n"}},
      {R"({"cmd":"startUpdate","downloadUrl":"u"})",
       false,
       {"[Launcher Host] Failed to start update manager task.\n"}},
      {R"({"cmd":"startLauncherUpdate","downloadUrl":"u"})",
       false,
       {"[Launcher Host] Failed to start update manager task for launcher.\n"}},
  };
  for (const auto& c : cases) {
    // The fixture's debug vector is shared by all cases, so it is emptied first.
    debug.clear();
    FakeComponents comp;
    comp.accept_update = c.accept;
    FakeWebHost h;
    Bridge b(window, h, comp);
    b.DispatchCommand(c.command);
    EXPECT_EQ(debug, c.debug_lines) << c.command;
    EXPECT_THAT(h.posted, IsEmpty()) << c.command;
    EXPECT_EQ(comp.updates.size(), c.accept ? 0u : 1u) << c.command;
  }
}

// The apply command only starts the task; its result is built separately and reaches the page
// later.
TEST_F(BridgeTest, ApplyEngineUpdateOnlyStartsTheTask) {
  bridge.DispatchCommand(R"({"cmd":"applyEngineUpdate"})");
  EXPECT_EQ(components.applies, 1);
  EXPECT_THAT(web.posted, IsEmpty()) << "the reply comes when the task ends";
}

TEST_F(BridgeTest, ApplyReplies) {
  struct Case {
    bool ok;
    std::string version;
    std::string reply;
  };
  // The version goes through JSON quoting, so a quote in it comes out escaped; a failed swap drops
  // currentVersion and reports progress -1 with an error text.
  const Case cases[] = {
      {true, "1.4.2",
       R"({"updateState":"complete","updateProgress":100,"stagingReady":false,"currentVersion":"1.4.2"})"},
      {true, "0.0.0",
       R"({"updateState":"complete","updateProgress":100,"stagingReady":false,"currentVersion":"0.0.0"})"},
      // An odd version file cannot break the JSON.
      {true, "1\"2",
       R"({"updateState":"complete","updateProgress":100,"stagingReady":false,"currentVersion":"1\"2"})"},
      {false, "1.4.2",
       R"({"updateProgress":-1,"updateError":"Failed to apply staging update. Is the engine still running?"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildApplyResultMessage(c.ok, c.version), c.reply);
}

// With no view, each command still runs its side effects (the apply task, the report, the hide),
// but none of the replies reaches the web host.
TEST_F(BridgeTest, RepliesAreDroppedWhenViewIsMissing) {
  web.ready = false;
  bridge.DispatchCommand(R"({"cmd":"applyEngineUpdate"})");
  bridge.DispatchCommand(R"({"cmd":"startEnvironmentCheck"})");
  bridge.DispatchCommand(R"({"cmd":"launchEngine"})");
  EXPECT_THAT(web.posted, IsEmpty());
  EXPECT_EQ(components.applies, 1);
  EXPECT_EQ(components.reports, 1);
  EXPECT_THAT(window.calls, ElementsAre("hide"));
}

TEST_F(BridgeTest, EnvironmentCheckPostsReport) {
  bridge.DispatchCommand(R"({"cmd":"startEnvironmentCheck"})");
  // engineInstalled and stagingReady, which the fake never sets, come out false, and the model's
  // quotes are escaped.
  EXPECT_THAT(
      web.posted,
      ElementsAre(R"({"gpuVendor":"NVIDIA","gpuModel":"GeForce \"X\"","gpuSmArch":89,)"
                  R"("deviceFingerprint":"f00d","osVersion":"Test OS","engineInstalled":false,)"
                  R"("engineVariant":"cuda12","stagingReady":false,"currentVersion":"1.4.2",)"
                  R"("launcherVersion":"0.1.0"})"));
}

// The command text reaches LaunchEngine unchanged; success hides the window and posts the running
// state.
TEST_F(BridgeTest, LaunchEngineOutcomes) {
  bridge.DispatchCommand(R"({"cmd":"launchEngine","preset":"glass3d"})");
  EXPECT_THAT(components.launches, ElementsAre(R"({"cmd":"launchEngine","preset":"glass3d"})"));
  EXPECT_THAT(window.calls, ElementsAre("hide"));
  EXPECT_THAT(web.posted, ElementsAre(R"({"engineRunning":true,"isLaunching":false})"));

  // On a failed start a fresh set of fakes shows only the error box and no post.
  FakeWindow w;
  FakeWebHost h;
  FakeComponents comp;
  comp.launch_ok = false;
  Bridge b(w, h, comp);
  b.DispatchCommand(R"({"cmd":"launchEngine"})");
  EXPECT_THAT(w.calls, ElementsAre("box:Failed to start Quellix.exe"));
  EXPECT_THAT(h.posted, IsEmpty());
}

// The page-bound message is posted as given, its forwarding line is logged, and the window is left
// alone.
TEST_F(BridgeTest, ToPageIsLoggedAndPosted) {
  bridge.HandleMessage(BRIDGE_TO_PAGE, R"({"updateProgress":5})");
  EXPECT_THAT(web.posted, ElementsAre(R"({"updateProgress":5})"));
  EXPECT_THAT(Log(), HasSubstr("[WndProc] Forwarding message to WebView2: {\"updateProgress\":5}"));
  EXPECT_THAT(Log(), Not(HasSubstr("failed")));
  EXPECT_THAT(window.calls, IsEmpty());
}

// The first message is dropped while not ready and is not sent again when the host becomes ready.
TEST_F(BridgeTest, ToPageBeforeReadyIsDroppedNotQueued) {
  web.ready = false;
  bridge.HandleMessage(BRIDGE_TO_PAGE, R"({"updateProgress":5})");
  web.ready = true;
  bridge.HandleMessage(BRIDGE_TO_PAGE, R"({"updateProgress":6})");
  EXPECT_THAT(web.posted, ElementsAre(R"({"updateProgress":6})"));
  EXPECT_THAT(Log(), HasSubstr("[WndProc] WebView2 not ready, message dropped!"));
}

// The refused post's code is logged as a signed decimal HRESULT.
TEST_F(BridgeTest, ToPageFailureLogsNegativeCode) {
  web.refused_with = kPostInvalidArgument;
  bridge.HandleMessage(BRIDGE_TO_PAGE, "{broken");
  EXPECT_THAT(Log(), HasSubstr("[WndProc] PostWebMessageAsJson failed. HRESULT: -2147024809"));
}

// The shared sequence proves the window is shown before the post.
TEST_F(BridgeTest, ToPageAndShowShowsFirstThenPosts) {
  const std::string exited = R"({"cmd":"engineExited","isLaunching":false,"engineRunning":false})";
  CallSequence sequence;
  window.sequence = &sequence;
  web.sequence = &sequence;
  bridge.HandleMessage(BRIDGE_TO_PAGE_AND_SHOW, exited);
  EXPECT_THAT(sequence, ElementsAre("show", "post:" + exited));
  // Not a command, even though it carries "cmd", and not logged.
  EXPECT_THAT(components.launches, IsEmpty());
  // This path writes no forwarding line, so the exit message never appears in the log.
  EXPECT_THAT(Log(), Not(HasSubstr("engineExited")));

  // With the view not ready, show still happens but no post is attempted, so the refusal code set
  // here never matters and posted stays at one.
  web.ready = false;
  web.refused_with = kPostInvalidArgument;
  bridge.HandleMessage(BRIDGE_TO_PAGE_AND_SHOW, exited);
  EXPECT_THAT(window.calls, ElementsAre("show", "show"));
  EXPECT_EQ(web.posted.size(), 1u);
}

// Any kind other than the two page-bound kinds runs as a command.
TEST_F(BridgeTest, UnknownKindsAreCommands) {
  for (int kind : {0, 3, -1, 42}) {
    FakeWindow w;
    Bridge b(w, web, components);
    b.HandleMessage(kind, R"({"cmd":"minimizeLauncher"})");
    EXPECT_THAT(w.calls, ElementsAre("minimize")) << kind;
  }
}

}  // namespace
}  // namespace quellix
