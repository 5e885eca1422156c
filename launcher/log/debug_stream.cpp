/*
 * Routes debugger-stream text to a sink that tests install, or else to the platform writer; one
 * mutex guards that sink.
 */
#include "launcher/log/debug_stream.h"

#include <mutex>
#include <utility>

namespace quellix {

void WritePlatformDebugStream(std::string_view text);

namespace {
std::mutex g_sink_mutex;
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void WriteDebugStream(std::string_view text) {
  {
    std::lock_guard<std::mutex> lock(g_sink_mutex);
    if (Sink()) {
      Sink()(text);
      return;
    }
  }
  // Reached only when no sink is set, and after the lock is released.
  WritePlatformDebugStream(text);
}

void SetDebugStreamSinkForTesting(std::function<void(std::string_view)> sink) {
  std::lock_guard<std::mutex> lock(g_sink_mutex);
  Sink() = std::move(sink);
}

}  // namespace quellix
