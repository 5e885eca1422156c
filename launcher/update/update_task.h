// Everything one task of the update manager needs (an update, or an apply of the staged engine),
// shared between the manager and the worker thread that runs it. The worker holds its own
// reference, so a worker still running when the manager is destroyed (after the bounded wait at
// exit) never touches freed memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/clock/clock.h"
#include "launcher/update/http_client.h"
#include "launcher/update/update_observers.h"
#include "launcher/update/update_strategy.h"

namespace quellix {

// Answers the bytes available to this process on the volume of the current directory; false when
// that cannot be learned.
using FreeSpaceQuery = std::function<bool(uint64_t& available_bytes)>;

// percent = downloaded / total x 90, truncated; 0 when total is 0. The download fills 0-90 % of
// the bar; extraction and installation the rest.
int32_t DownloadPercent(uint64_t downloaded_bytes, uint64_t total_bytes);

// A figure in seconds or percent as the page gets it: truncated toward zero, held within the
// int32 range, NaN as 0.
int32_t TruncateToInt32(double value);

// What the page asked for in one update task.
struct UpdateTaskRequest {
  std::unique_ptr<IUpdateStrategy> strategy;
  std::string download_url;
  std::string version;
  std::string gpu_variant;
  std::string checksum_sha256;           // hex in any letter case; empty: no verification
  uint64_t uncompressed_size_bytes = 0;  // 0 when unknown
  IUpdateObserver* observer = nullptr;   // may be null: then nothing is reported
};

struct UpdateTask : public IDownloadObserver {
  // What the worker runs: RunPipeline or RunApply.
  std::function<void(UpdateTask&)> body;

  std::unique_ptr<IUpdateStrategy> strategy;
  std::string download_url;
  std::string version;
  std::string gpu_variant;
  std::string checksum_sha256;  // empty: no verification
  uint64_t uncompressed_size_bytes = 0;
  IUpdateObserver* observer = nullptr;  // may be null: then nothing is reported

  // Only for an apply task.
  std::function<bool()> swap;
  IApplyObserver* apply_observer = nullptr;  // may be null

  std::atomic<bool> cancel_requested{false};
  std::atomic<bool> running{false};

  // Collaborators, copied from the manager at start.
  HttpOptions http_options;
  IClock* clock = nullptr;
  FreeSpaceQuery free_space;
  std::function<void()> close_request;  // asks the shell to close the main window

  // Signalled when the worker has left the pipeline.
  std::mutex finished_mutex;
  std::condition_variable finished_changed;
  bool finished = false;

  // The downloader reports here; the figures become overall progress for the observer.
  void OnDownloadProgress(uint64_t downloaded_bytes, uint64_t total_bytes, double speed_mbps,
                          double remaining_seconds) override;
  void OnDownloadError(const std::string& message) override;
};

// The worker thread's body: free-space check, prepare, download, then run the installer or
// unpack and finish the engine package. Reports through task.observer.
void RunPipeline(UpdateTask& task);

// The apply task's body: the staging swap, then the result (and the engine version after a
// success) to task.apply_observer.
void RunApply(UpdateTask& task);

}  // namespace quellix
