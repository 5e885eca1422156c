/*
 * Removes one path with std::filesystem::remove on a thread of its own, or inline when no thread
 * can be started; the destructor joins that thread.
 */
#include "launcher/install/background_removal.h"

#include <system_error>
#include <utility>

namespace quellix {
namespace {

void RemoveQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

BackgroundFileRemoval::BackgroundFileRemoval(std::filesystem::path file) {
  try {
    // The lambda captures the path by copy, so the thread does not use the constructor's parameter
    // after it goes.
    thread_ = std::thread([file] { RemoveQuietly(file); });
  } catch (const std::system_error&) {
    RemoveQuietly(file);
  }
}

BackgroundFileRemoval::~BackgroundFileRemoval() { Wait(); }

void BackgroundFileRemoval::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace quellix
