// Runs the calling thread's Win32 message loop in tests until a condition holds.
#pragma once

#include <windows.h>

#include <chrono>

namespace quellix::testing {

// Dispatches the thread's messages until `done` or the time limit (a safety net only).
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

}  // namespace quellix::testing
