/*
 * Pins every page message to its exact text, covering member order, escapes, UTF-8 repair and
 * speeds with six decimals, and runs the progress table again under a comma locale. The last test
 * drives PageUpdateObserver through a recording UI queue. It checks that four events arrive, in
 * order, as BRIDGE_TO_PAGE messages equal to what the builders return.
 */
#include "launcher/bridge/page_messages.h"

#include <gtest/gtest.h>

#include <limits>

#include "launcher/bridge/page_update_observer.h"
#include "tests/support/comma_locale.h"
#include "tests/support/recording_ui_queue.h"

namespace quellix {
namespace {

struct ProgressCase {
  int32_t percent;
  double speed;
  int32_t remaining;
  const char* state;
  const char* expected;
};

// The rows cover zeros and rounding at the sixth decimal (12.3456789 becomes 12.345679). They also
// show that a negative percent and negative time pass through unchecked, that a large speed and
// INT32_MAX seconds are written in full, and that infinity and not-a-number are written as
// 0.000000.
const ProgressCase kProgressCases[] = {
    {0, 0.0, 0, "downloading",
     R"({"updateProgress":0,"updateState":"downloading","updateSpeedMB":0.000000,"remainingSeconds":0})"},
    {45, 2.5, 12, "downloading",
     R"({"updateProgress":45,"updateState":"downloading","updateSpeedMB":2.500000,"remainingSeconds":12})"},
    {90, 0.0, 0, "extracting",
     R"({"updateProgress":90,"updateState":"extracting","updateSpeedMB":0.000000,"remainingSeconds":0})"},
    {7, 12.3456789, 3, "downloading",
     R"({"updateProgress":7,"updateState":"downloading","updateSpeedMB":12.345679,"remainingSeconds":3})"},
    {-5, 0.0, -1, "installing",
     R"({"updateProgress":-5,"updateState":"installing","updateSpeedMB":0.000000,"remainingSeconds":-1})"},
    {50, 1234567.125, 2147483647, "downloading",
     R"({"updateProgress":50,"updateState":"downloading","updateSpeedMB":1234567.125000,"remainingSeconds":2147483647})"},
    // JSON has no infinity or not-a-number.
    {1, std::numeric_limits<double>::infinity(), 0, "downloading",
     R"({"updateProgress":1,"updateState":"downloading","updateSpeedMB":0.000000,"remainingSeconds":0})"},
    {1, std::numeric_limits<double>::quiet_NaN(), 0, "downloading",
     R"({"updateProgress":1,"updateState":"downloading","updateSpeedMB":0.000000,"remainingSeconds":0})"},
};

TEST(PageMessagesTest, ProgressMessages) {
  for (const ProgressCase& c : kProgressCases) {
    EXPECT_EQ(BuildProgressMessage(c.percent, c.speed, c.remaining, c.state), c.expected);
  }
}

// The window toolkit adopts the user's locale at start-up; a decimal comma would make every
// progress message invalid JSON.
TEST(PageMessagesTest, ProgressMessagesUnderACommaLocale) {
  // CommaLocale changes the process locale for this scope. The ASSERT ends the test when that
  // locale is not installed.
  testing::CommaLocale locale;
  ASSERT_TRUE(locale.active()) << testing::CommaLocale::kHowToInstall;
  for (const ProgressCase& c : kProgressCases) {
    EXPECT_EQ(BuildProgressMessage(c.percent, c.speed, c.remaining, c.state), c.expected);
  }
}

TEST(PageMessagesTest, ErrorMessagesEscapeSoThePageCanParseThem) {
  struct Case {
    const char* message;
    const char* expected;
  };
  // Only quotes, backslashes and control characters get escaped. A structured text such as the
  // DISK_SPACE_ERROR one, with its colons and dots, passes through unchanged.
  const Case cases[] = {
      {"Download cancelled.", R"({"updateProgress":-1,"updateError":"Download cancelled."})"},
      {"", R"({"updateProgress":-1,"updateError":""})"},
      {R"(say "a" and "b")", R"({"updateProgress":-1,"updateError":"say \"a\" and \"b\""})"},
      {R"(C:\path)", R"({"updateProgress":-1,"updateError":"C:\\path"})"},
      {"line\nbreak", R"({"updateProgress":-1,"updateError":"line\nbreak"})"},
      {"DISK_SPACE_ERROR:2048.0:1024.0",
       R"({"updateProgress":-1,"updateError":"DISK_SPACE_ERROR:2048.0:1024.0"})"},
      // A system message in a broken encoding still gives valid text.
      {"bad \xC3 byte", "{\"updateProgress\":-1,\"updateError\":\"bad \xEF\xBF\xBD byte\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildErrorMessage(c.message), c.expected);
}

TEST(PageMessagesTest, CompleteMessages) {
  // Without staging, stagingReady is absent rather than false. With staging, it sits between
  // updateState and updateSpeedMB.
  EXPECT_EQ(
      BuildCompleteMessage("complete", false),
      R"({"updateProgress":100,"updateState":"complete","updateSpeedMB":0,"remainingSeconds":0})");
  EXPECT_EQ(
      BuildCompleteMessage("complete", true),
      R"({"updateProgress":100,"updateState":"complete","stagingReady":true,"updateSpeedMB":0,"remainingSeconds":0})");
}

TEST(PageMessagesTest, ApplyResults) {
  struct Case {
    bool applied;
    const char* version;
    const char* expected;
  };
  // Versions are escaped and repaired like any other text. The failure row shows that the version
  // is dropped and the fixed apply text is sent instead.
  const Case cases[] = {
      {true, "1.4.2",
       R"({"updateState":"complete","updateProgress":100,"stagingReady":false,"currentVersion":"1.4.2"})"},
      {true, "1\"2",
       R"({"updateState":"complete","updateProgress":100,"stagingReady":false,"currentVersion":"1\"2"})"},
      {true, "1.\xFF",
       "{\"updateState\":\"complete\",\"updateProgress\":100,\"stagingReady\":false,"
       "\"currentVersion\":\"1.\xEF\xBF\xBD\"}"},
      {false, "1.4.2",
       R"({"updateProgress":-1,"updateError":"Failed to apply staging update. Is the engine still running?"})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildApplyResultMessage(c.applied, c.version), c.expected) << c.version;
  }
}

TEST(PageMessagesTest, EngineMessages) {
  // These messages take no input, so one exact string each fixes their member order. Only the
  // exited message carries a cmd member.
  EXPECT_EQ(BuildEngineRunningMessage(), R"({"engineRunning":true,"isLaunching":false})");
  EXPECT_EQ(BuildEngineExitedMessage(),
            R"({"cmd":"engineExited","isLaunching":false,"engineRunning":false})");
}

TEST(PageMessagesTest, EnvironmentReportKeepsMemberOrderEscapesAndRepairs) {
  EnvironmentReport report;
  // The model string packs a bad byte, quotes, a backslash, a tab and a control byte into one
  // value, which exercises every repair and escape inside a full report. The architecture value 89
  // comes out as a bare number.
  report.gpu = {"Intel", "Intel\xff Arc \"A770\" C:\\GPU\t\x01", 89};
  report.device_fingerprint = "";
  report.os_version = "Linux";
  report.engine_installed = true;
  report.engine_variant = "cu\"da";
  report.staging_ready = false;
  report.current_version = "0.0.0";
  report.launcher_version = "0.1.0";
  EXPECT_EQ(BuildEnvironmentReportMessage(report),
            "{\"gpuVendor\":\"Intel\",\"gpuModel\":\"Intel\xEF\xBF\xBD Arc \\\"A770\\\" "
            "C:\\\\GPU\\t\\u0001\",\"gpuSmArch\":89,"
            "\"deviceFingerprint\":\"\",\"osVersion\":\"Linux\",\"engineInstalled\":true,"
            "\"engineVariant\":\"cu\\\"da\",\"stagingReady\":false,\"currentVersion\":\"0.0.0\","
            "\"launcherVersion\":\"0.1.0\"}");
}

TEST(PageUpdateObserverTest, PostsEachEventToThePageInCallOrder) {
  testing::RecordingUiQueue queue;
  // Instance() returns the one process-wide observer. The recording queue captures whatever it
  // posts.
  PageUpdateObserver& observer = PageUpdateObserver::Instance();
  observer.OnProgress(45, 2.5, 12, kStateDownloading);
  observer.OnError("bad \"thing\"");
  observer.OnComplete(kStateComplete, false);
  observer.OnStagingApplied(true, "2.0.0");
  const auto messages = queue.Messages();
  ASSERT_EQ(messages.size(), 4u);
  for (const auto& m : messages) EXPECT_EQ(m.first, BRIDGE_TO_PAGE);
  // Reuses the 45% row of the progress table, so the observer must pass its arguments through
  // unchanged.
  EXPECT_EQ(messages[0].second, kProgressCases[1].expected);
  EXPECT_EQ(messages[1].second, R"({"updateProgress":-1,"updateError":"bad \"thing\""})");
  EXPECT_EQ(messages[2].second, BuildCompleteMessage("complete", false));
  EXPECT_EQ(messages[3].second, BuildApplyResultMessage(true, "2.0.0"));
  // A second Instance() call yields the same object.
  EXPECT_EQ(&PageUpdateObserver::Instance(), &observer);
}

}  // namespace
}  // namespace quellix
