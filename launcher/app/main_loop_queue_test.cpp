#include "launcher/app/main_loop_queue.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quellix {
namespace {

// Runs the default main context until `done` or the time limit.
template <typename Predicate>
bool IterateUntil(Predicate done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::yield();
  }
  return true;
}

TEST(MainLoopQueueTest, PostFromUiThreadRunsOnLaterTurnInOrder) {
  MainLoopQueue queue;
  std::vector<std::pair<int, std::string>> seen;
  queue.SetHandler([&](int kind, std::string text) { seen.emplace_back(kind, std::move(text)); });
  queue.Post(0, "first");
  queue.Post(1, "second");
  queue.Post(2, "third");
  // Nothing runs inside Post, even on the thread that owns the loop.
  EXPECT_TRUE(seen.empty());
  ASSERT_TRUE(IterateUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen,
            (std::vector<std::pair<int, std::string>>{{0, "first"}, {1, "second"}, {2, "third"}}));
}

TEST(MainLoopQueueTest, ManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  MainLoopQueue queue;
  std::vector<std::pair<int, std::string>> seen;
  const std::thread::id ui_thread = std::this_thread::get_id();
  bool all_on_ui_thread = true;
  queue.SetHandler([&](int kind, std::string text) {
    all_on_ui_thread = all_on_ui_thread && std::this_thread::get_id() == ui_thread;
    seen.emplace_back(kind, std::move(text));
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < kPerThread; ++i) queue.Post(t, std::to_string(i));
    });
  }
  ASSERT_TRUE(IterateUntil([&] { return seen.size() == kThreads * kPerThread; }));
  for (auto& p : producers) p.join();
  EXPECT_TRUE(all_on_ui_thread);
  std::vector<int> next(kThreads, 0);
  for (const auto& [kind, text] : seen) {
    ASSERT_EQ(text, std::to_string(next[kind])) << "thread " << kind;
    ++next[kind];
  }
}

// A modal box runs a nested main loop inside the handler; messages that were already waiting
// behind the one that showed it, and messages posted while it is up, still arrive in posting
// order.
TEST(MainLoopQueueTest, NestedLoopInsideTheHandlerKeepsPostingOrder) {
  MainLoopQueue queue;
  std::vector<std::string> seen;
  bool box_closed = false;
  queue.SetHandler([&](int, std::string text) {
    seen.push_back(text);
    if (text != "shows a box") return;
    queue.Post(0, "posted while the box is up");
    // The box's own loop, until the message it posted was handled.
    ASSERT_TRUE(IterateUntil([&] { return seen.back() == "posted while the box is up"; }));
    box_closed = true;
  });
  queue.Post(0, "shows a box");
  queue.Post(0, "waiting behind the box 1");
  queue.Post(0, "waiting behind the box 2");
  ASSERT_TRUE(IterateUntil([&] { return box_closed; }));
  queue.Post(0, "after the box");
  ASSERT_TRUE(IterateUntil([&] { return seen.size() == 5; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"shows a box", "waiting behind the box 1",
                                            "waiting behind the box 2",
                                            "posted while the box is up", "after the box"}));
}

TEST(MainLoopQueueTest, MessagesWithoutHandlerAreDropped) {
  MainLoopQueue queue;
  queue.Post(1, "lost");
  ASSERT_TRUE(IterateUntil([] { return !g_main_context_pending(nullptr); }));
  std::vector<std::string> seen;
  queue.SetHandler([&](int, std::string text) { seen.push_back(std::move(text)); });
  queue.Post(1, "kept");
  ASSERT_TRUE(IterateUntil([&] { return !seen.empty(); }));
  EXPECT_EQ(seen, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace quellix
