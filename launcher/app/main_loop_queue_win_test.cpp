// The UI queue as the main window's messages: a message-only window of the test's own stands in
// for the launcher's window, its procedure handing WM_BRIDGE_MESSAGE to the queue as the main
// window's does.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/app/bridge_window_message_win.h"
#include "launcher/app/main_loop_queue.h"
#include "tests/support/message_pump_win.h"

namespace quellix {
namespace {

// Stands in for the main window's procedure: only WM_BRIDGE_MESSAGE is handled, and it always
// answers 0.
LRESULT CALLBACK ReceiverProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_BRIDGE_MESSAGE) return DefWindowProcW(hwnd, message, wparam, lparam);
  auto* queue = reinterpret_cast<MainLoopQueue*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The text is taken whether or not a queue receives it; a null text yields nothing.
  if (auto taken = TakeBridgeMessage(wparam, lparam)) {
    if (queue != nullptr) queue->Deliver(taken->kind, std::move(taken->text));
  }
  return 0;
}

class Receiver {
 public:
  // A message-only window whose messages are pumped on the test's own thread; the queue pointer is
  // stored in it for the procedure.
  explicit Receiver(MainLoopQueue* queue) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = ReceiverProcedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"QuellixQueueTestReceiver";
    RegisterClassExW(&window_class);  // fails harmlessly when an earlier test registered it
    // HWND_MESSAGE as parent: never shown, but it has a message queue PostBridgeMessage can
    // target.
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, window_class.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(queue));
  }
  ~Receiver() {
    if (window_ != nullptr) DestroyWindow(window_);
  }
  HWND window() const { return window_; }
  NativeHandle handle() const { return NativeHandle{window_}; }

 private:
  HWND window_ = nullptr;
};

using testing::PumpUntil;

using Seen = std::vector<std::pair<int, std::string>>;

TEST(MainLoopQueueWinTest, PostsRunOnTheWindowsThreadInOrderWithTheirTexts) {
  MainLoopQueue queue;
  Receiver receiver(&queue);
  ASSERT_NE(receiver.window(), nullptr);
  Seen seen;
  queue.SetHandler([&](int kind, std::string text) { seen.emplace_back(kind, std::move(text)); });
  // Attached before any post, so each Post goes straight to the window's message queue.
  queue.AttachWindow(receiver.handle());
  queue.Post(0, "{\"cmd\":\"closeLauncher\"}");
  queue.Post(1, "Grüße, 世界 😀");
  // An empty text still arrives as a message, unlike the null text TakeBridgeMessage ignores.
  queue.Post(2, "");
  // Nothing runs inside Post, even on the window's own thread.
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (Seen{{0, "{\"cmd\":\"closeLauncher\"}"}, {1, "Grüße, 世界 😀"}, {2, ""}}));
}

TEST(MainLoopQueueWinTest, ManyThreadsKeepEachThreadsOrderAndRunOnTheWindowsThread) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 300;
  MainLoopQueue queue;
  Receiver receiver(&queue);
  Seen seen;
  const DWORD ui_thread = GetCurrentThreadId();
  bool all_on_ui_thread = true;
  queue.SetHandler([&](int kind, std::string text) {
    // The handler runs only where the window's messages are pumped, so seen and this flag need no
    // lock.
    all_on_ui_thread = all_on_ui_thread && GetCurrentThreadId() == ui_thread;
    seen.emplace_back(kind, std::move(text));
  });
  queue.AttachWindow(receiver.handle());
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < kPerThread; ++i) queue.Post(t, std::to_string(i));
    });
  }
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == kThreads * kPerThread; }));
  for (auto& producer : producers) producer.join();
  EXPECT_TRUE(all_on_ui_thread);
  // Threads interleave, but each thread's texts keep its order: for kind 2 they read 0, 1, 2 and
  // so on.
  std::vector<int> next(kThreads, 0);
  for (const auto& [kind, text] : seen) {
    ASSERT_EQ(text, std::to_string(next[kind])) << "thread " << kind;
    ++next[kind];
  }
}

// Messages posted before the window exists (a worker started early) wait and arrive first.
TEST(MainLoopQueueWinTest, MessagesBeforeTheWindowArriveOnceItIsAttached) {
  MainLoopQueue queue;
  Seen seen;
  queue.SetHandler([&](int kind, std::string text) { seen.emplace_back(kind, std::move(text)); });
  queue.Post(1, "early 1");
  queue.Post(1, "early 2");
  Receiver receiver(&queue);
  // Attaching posts the two waiting messages under the lock, so the later post cannot overtake
  // them.
  queue.AttachWindow(receiver.handle());
  queue.Post(1, "late");
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (Seen{{1, "early 1"}, {1, "early 2"}, {1, "late"}}));
}

// The window lets go of the queue as its destruction begins: later posts no longer reach it
// (its procedure frees only what was queued for it before).
TEST(MainLoopQueueWinTest, AfterTheWindowIsLetGoNothingIsPostedToIt) {
  MainLoopQueue queue;
  Seen seen;
  queue.SetHandler([&](int kind, std::string text) { seen.emplace_back(kind, std::move(text)); });
  Receiver receiver(&queue);
  queue.AttachWindow(receiver.handle());
  // An empty handle, as the window's destruction attaches, detaches the window.
  queue.AttachWindow({});
  queue.Post(1, "after");
  MSG message;
  // Nothing reached the window: the post waits in the queue's own list.
  EXPECT_FALSE(
      PeekMessageW(&message, receiver.window(), WM_BRIDGE_MESSAGE, WM_BRIDGE_MESSAGE, PM_NOREMOVE));
  // Drain hands the waiting message straight to the handler, with no window involved.
  queue.Drain();
  EXPECT_EQ(seen, (Seen{{1, "after"}}));
}

TEST(MainLoopQueueWinTest, WithoutHandlerMessagesAreDropped) {
  MainLoopQueue queue;
  Receiver receiver(&queue);
  queue.AttachWindow(receiver.handle());
  queue.Post(1, "lost");
  // Once the window's queue is empty, the message was delivered with no handler and dropped.
  ASSERT_TRUE(PumpUntil([&] {
    MSG message;
    return !PeekMessageW(&message, receiver.window(), 0, 0, PM_NOREMOVE);
  }));
  Seen seen;
  queue.SetHandler([&](int kind, std::string text) { seen.emplace_back(kind, std::move(text)); });
  queue.Post(1, "kept");
  ASSERT_TRUE(PumpUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, (Seen{{1, "kept"}}));
}

TEST(BridgeWindowMessageTest, APostToAWindowThatIsGoneFailsAndKeepsNothing) {
  HWND gone = nullptr;
  {
    MainLoopQueue queue;
    Receiver receiver(&queue);
    // The receiver's scope ends here, destroying the window and leaving a handle to a window that
    // is gone.
    gone = receiver.window();
  }
  EXPECT_FALSE(PostBridgeMessage(gone, 1, "{\"updateProgress\":5}"));
}

TEST(BridgeWindowMessageTest, ANullTextIsIgnoredAndTheKindTravelsInLParam) {
  EXPECT_FALSE(TakeBridgeMessage(0, 1).has_value());
  // A receiver without a queue, so the message is read here with PeekMessageW.
  Receiver receiver(nullptr);
  ASSERT_TRUE(PostBridgeMessage(receiver.window(), 2, "{\"cmd\":\"engineExited\"}"));
  MSG message{};
  ASSERT_TRUE(PumpUntil([&] {
    return PeekMessageW(&message, receiver.window(), WM_BRIDGE_MESSAGE, WM_BRIDGE_MESSAGE,
                        PM_REMOVE) != FALSE;
  }));
  // The filter admits only WM_BRIDGE_MESSAGE, so this pins that constant's value as a literal.
  EXPECT_EQ(message.message, 0x8001u);
  // The kind travels in lParam, and the text in wParam as a wide string converted from the UTF-8
  // posted.
  EXPECT_EQ(message.lParam, 2);
  EXPECT_STREQ(reinterpret_cast<const wchar_t*>(message.wParam), L"{\"cmd\":\"engineExited\"}");
  // The peek removed the message, so the test takes it here as the main window's procedure would,
  // getting the text back as UTF-8.
  const auto taken = TakeBridgeMessage(message.wParam, message.lParam);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(taken->kind, 2);
  EXPECT_EQ(taken->text, "{\"cmd\":\"engineExited\"}");
}

}  // namespace
}  // namespace quellix
