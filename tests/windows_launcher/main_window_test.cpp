// The main window's procedure on a real Win32 window (under Wine on an X server of the test's
// own): caption hit test, the UI queue's messages, minimise and restore, destruction.
#include <objbase.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "launcher/app/bridge_window_message_win.h"
#include "launcher/app/main_loop_queue.h"
#include "launcher/app/main_window.h"
#include "tests/support/message_pump_win.h"

namespace quellix {
namespace {

using testing::PumpUntil;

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

// Counts the task-allocator blocks that are allocated and not yet freed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AllocationCounter final : public IMallocSpy {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IMallocSpy)) {
      *object = static_cast<IMallocSpy*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
  void* STDMETHODCALLTYPE PostAlloc(void* block) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (block != nullptr) live_.insert(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.erase(block);
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T size, void** new_block, BOOL) override {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.erase(block);
    *new_block = block;
    return size;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (block != nullptr) live_.insert(block);
    return block;
  }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int actual) override { return actual; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

  size_t live() {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.size();
  }

 private:
  // Workers allocate texts while the UI thread frees them.
  std::mutex mutex_;
  std::set<void*> live_;
};
#pragma GCC diagnostic pop

// Wires the window to the UI queue the way the launcher does: the window hands the queue's
// messages to it, and lets go of it as its destruction begins.
void RouteThroughQueue(MainWindow& window, MainLoopQueue& queue) {
  MainWindowEvents events;
  events.bridge_message = [&queue](int kind, std::string text) {
    queue.Deliver(kind, std::move(text));
  };
  events.destroying = [&queue] { queue.AttachWindow({}); };
  window.SetEvents(std::move(events));
  queue.AttachWindow(window.native());
}

// Takes whatever this thread's message queue still holds off it.
void DispatchWhatIsLeft() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Messages still waiting in the queue when the window goes away: no receiver will take their
// strings, so they must not stay allocated.
TEST(MainWindowWinTest, MessagesWaitingWhenTheWindowIsDestroyedFreeTheirText) {
  AllocationCounter counter;
  ASSERT_EQ(CoRegisterMallocSpy(&counter), S_OK);
  MainWindow window;
  ASSERT_TRUE(window.Create([] {}));
  HWND hwnd = static_cast<HWND>(window.native().value);
  int delivered = 0;
  MainWindowEvents events;
  events.bridge_message = [&delivered](int, std::string) { ++delivered; };
  window.SetEvents(std::move(events));

  for (int i = 0; i < 3; ++i) ASSERT_TRUE(PostBridgeMessage(hwnd, 1, "{\"updateProgress\":5}"));
  ASSERT_EQ(counter.live(), 3u);
  window.Destroy();
  // Whatever the queue still holds for the window is taken off it.
  DispatchWhatIsLeft();
  const size_t left = counter.live();
  CoRevokeMallocSpy();
  EXPECT_EQ(left, 0u);
}

// A worker may post through the UI queue at any moment while the window goes away. Posts made
// after the window began its destruction (here: from its destroyed notification, after the
// clean-up of what was queued) must not reach it, where nobody would free their text.
TEST(MainWindowWinTest, QueuePostsWhileTheWindowIsDestroyedDoNotStrandTheirText) {
  AllocationCounter counter;
  ASSERT_EQ(CoRegisterMallocSpy(&counter), S_OK);
  MainLoopQueue queue;
  MainWindow window;
  ASSERT_TRUE(window.Create([&queue] { queue.Post(1, "{\"updateProgress\":7}"); }));
  RouteThroughQueue(window, queue);

  window.Destroy();
  DispatchWhatIsLeft();
  const size_t left = counter.live();
  CoRevokeMallocSpy();
  EXPECT_EQ(left, 0u);
}

// Many workers keep posting through the UI queue before, during and after the window's
// destruction. No text may stay allocated, and each worker's messages (delivered by the window
// before it went, then by the queue once it is gone) keep their order; none arrives twice.
TEST(MainWindowWinTest, WorkersPostingThroughTheDestructionStrandNoTextAndKeepTheirOrder) {
  constexpr int kWorkers = 6;
  AllocationCounter counter;
  ASSERT_EQ(CoRegisterMallocSpy(&counter), S_OK);
  MainLoopQueue queue;
  std::map<int, std::vector<int>> seen;  // worker -> its sequence numbers, as they arrived
  queue.SetHandler([&seen](int kind, std::string text) { seen[kind].push_back(std::stoi(text)); });
  MainWindow window;
  int destroyed = 0;
  ASSERT_TRUE(window.Create([&destroyed] { ++destroyed; }));
  RouteThroughQueue(window, queue);

  // Each worker posts at most kBefore texts while the window stands (a bounded flood, well below
  // a thread's limit of posted messages), then, once told, 100 more that race its destruction.
  constexpr int kBefore = 300;
  std::atomic<bool> window_going{false};
  std::atomic<int> started{0};
  std::vector<int> last_posted(kWorkers, -1);
  std::vector<std::thread> workers;
  for (int worker = 0; worker < kWorkers; ++worker) {
    workers.emplace_back([&, worker] {
      started.fetch_add(1);
      int sequence = 0;
      while (!window_going.load()) {
        if (sequence < kBefore) {
          queue.Post(worker, std::to_string(sequence++));
        } else {
          std::this_thread::yield();
        }
      }
      for (int i = 0; i < 100; ++i) queue.Post(worker, std::to_string(sequence++));
      last_posted[worker] = sequence - 1;
    });
  }
  // Every worker has reached the window once before it goes.
  const bool all_arrived =
      PumpUntil([&] { return started.load() == kWorkers && seen.size() == kWorkers; });
  window_going.store(true);
  window.Destroy();
  for (auto& worker : workers) worker.join();
  DispatchWhatIsLeft();
  queue.Drain();

  const size_t left = counter.live();
  CoRevokeMallocSpy();
  ASSERT_TRUE(all_arrived);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(destroyed, 1);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kWorkers));
  for (const auto& [worker, sequence] : seen) {
    for (size_t i = 1; i < sequence.size(); ++i) {
      ASSERT_LT(sequence[i - 1], sequence[i]) << "worker " << worker << " at " << i;
    }
    EXPECT_EQ(sequence.back(), last_posted[worker]) << "worker " << worker;
  }
}

}  // namespace
}  // namespace quellix
