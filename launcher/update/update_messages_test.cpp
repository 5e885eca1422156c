/*
 * Checks the byte-exact JSON texts of the three message builders against literal expectations,
 * then checks that the shared update observer turns each event into one page message. Table cases
 * run in a loop, so each mismatch reports its own expected text. The observer test creates a
 * RecordingUiQueue before posting any event, then reads back what was posted, in order.
 */
#include "launcher/update/update_messages.h"

#include <gtest/gtest.h>

#include "launcher/update/ui_update_observer.h"
#include "tests/support/recording_ui_queue.h"

namespace quellix {
namespace {

TEST(UpdateMessagesTest, ProgressMessages) {
  struct Case {
    int32_t percent;
    double speed;
    int32_t remaining;
    const char* state;
    const char* expected;
  };
  // "%f" always prints six decimals, so 12.3456789 rounds to 12.345679. Negative percent and
  // remaining values pass through unclamped.
  const Case cases[] = {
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BuildProgressMessage(c.percent, c.speed, c.remaining, c.state), c.expected);
  }
}

TEST(UpdateMessagesTest, ErrorMessagesEscapeSoThePageCanParseThem) {
  struct Case {
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {"Download cancelled.", R"({"updateProgress":-1,"updateError":"Download cancelled."})"},
      {"", R"({"updateProgress":-1,"updateError":""})"},
      {R"(say "a" and "b")", R"({"updateProgress":-1,"updateError":"say \"a\" and \"b\""})"},
      {R"(C:\path)", R"({"updateProgress":-1,"updateError":"C:\\path"})"},
      {"line\nbreak", R"({"updateProgress":-1,"updateError":"line\nbreak"})"},
      {"DISK_SPACE_ERROR:2048.0:1024.0",
       R"({"updateProgress":-1,"updateError":"DISK_SPACE_ERROR:2048.0:1024.0"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(BuildErrorMessage(c.message), c.expected);
}

// The staging flag inserts stagingReady between the state and the speed, and leaves the other
// fields in the same order.
TEST(UpdateMessagesTest, CompleteMessages) {
  EXPECT_EQ(
      BuildCompleteMessage("complete", false),
      R"({"updateProgress":100,"updateState":"complete","updateSpeedMB":0,"remainingSeconds":0})");
  EXPECT_EQ(
      BuildCompleteMessage("complete", true),
      R"({"updateProgress":100,"updateState":"complete","stagingReady":true,"updateSpeedMB":0,"remainingSeconds":0})");
}

TEST(UIUpdateObserverTest, PostsEachEventToThePageInCallOrder) {
  testing::RecordingUiQueue queue;
  IUpdateObserver& observer = UIUpdateObserver::Instance();
  // The state constant must yield the word "downloading" so this message matches the direct
  // builder call below.
  observer.OnProgress(45, 2.5, 12, kStateDownloading);
  observer.OnError("bad \"thing\"");
  observer.OnComplete(kStateComplete, false);
  // Each entry pairs a target with a text, in posting order.
  const auto messages = queue.Messages();
  ASSERT_EQ(messages.size(), 3u);
  for (const auto& m : messages) EXPECT_EQ(m.first, BRIDGE_TO_PAGE);
  EXPECT_EQ(messages[0].second, BuildProgressMessage(45, 2.5, 12, "downloading"));
  // The error text is checked literally so that escaping through the observer is proven, not just
  // delegated.
  EXPECT_EQ(messages[1].second, R"({"updateProgress":-1,"updateError":"bad \"thing\""})");
  EXPECT_EQ(messages[2].second, BuildCompleteMessage("complete", false));
  // The same address on a second call shows that Instance hands back one shared object.
  EXPECT_EQ(&UIUpdateObserver::Instance(), &observer);
}

}  // namespace
}  // namespace quellix
