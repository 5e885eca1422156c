// The main window's procedure on a real Win32 window (under Wine on an X server of the test's
// own): caption hit test, the UI queue's messages, minimise and restore, destruction.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "launcher/app/bridge_window_message_win.h"
#include "launcher/app/main_window.h"

namespace quellix {
namespace {

template <typename Predicate>
bool PumpUntil(Predicate done, std::chrono::seconds limit = std::chrono::seconds(30)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

TEST(MainWindowWinTest, ProcedureHandsOnMessagesHitTestsAndEndsOnce) {
  MainWindow window;
  int destroyed = 0;
  ASSERT_TRUE(window.Create([&destroyed] { ++destroyed; }));
  HWND hwnd = static_cast<HWND>(window.native().value);
  std::vector<std::pair<int, std::string>> seen;
  MainWindowEvents events;
  events.bridge_message = [&seen](int kind, std::string text) {
    seen.emplace_back(kind, std::move(text));
  };
  window.SetEvents(std::move(events));
  window.Show();

  // The top 40 pixels (at 96 DPI) drag the window; below them is the page.
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  const auto hit = [&](int y) {
    return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(origin.x + 100, origin.y + y));
  };
  EXPECT_EQ(hit(0), HTCAPTION);
  EXPECT_EQ(hit(40), HTCAPTION);
  EXPECT_EQ(hit(41), HTCLIENT);
  EXPECT_EQ(hit(700), HTCLIENT);

  ASSERT_TRUE(PostBridgeMessage(hwnd, 1, "{\"updateProgress\":5}"));
  ASSERT_TRUE(PostBridgeMessage(hwnd, 0, "{\"cmd\":\"minimizeLauncher\"}"));
  PostMessageW(hwnd, WM_BRIDGE_MESSAGE, 0, 2);  // a null text is ignored
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::pair<int, std::string>>{
                      {1, "{\"updateProgress\":5}"}, {0, "{\"cmd\":\"minimizeLauncher\"}"}}));

  window.Minimize();
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd) != FALSE; }));
  window.ShowAndRaise();
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd) == FALSE && IsWindowVisible(hwnd); }));
  window.Hide();
  ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(hwnd) == FALSE; }));

  window.Destroy();
  window.Destroy();  // the second request finds nothing
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(window.native());
}

}  // namespace
}  // namespace quellix
