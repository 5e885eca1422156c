// Runs one task at a time on a worker thread of its own: an update, or the apply of a staged
// engine that the page asks for.
//
// A task downloads one package (the launcher's installer, or a full or delta engine package) and
// installs it. The steps common to every kind are here: free-space check on the current
// directory's volume, the strategy's preparation, the resumable download (with SHA-256
// verification when a digest is given), then either starting the launcher installer or unpacking
// the engine package and letting the strategy finish it. What differs between kinds lives in the
// IUpdateStrategy. Progress, errors and completion go to an IUpdateObserver - in the launcher the
// process-wide PageUpdateObserver, which turns them into messages for the page.
//
// Typical use, on the UI thread (the bridge, for "startUpdate"):
//
//   UpdateTaskRequest request;
//   request.strategy = CreateUpdateStrategy(/*is_launcher=*/false, is_delta);
//   request.download_url = ...;  // version, gpu_variant, checksum_sha256, uncompressed size
//   request.observer = &PageUpdateObserver::Instance();
//   Status started = UpdateManager::GetInstance().StartUpdateTask(std::move(request));
//
// and for "startLauncherUpdate" the same with CreateUpdateStrategy(true, false) and the variant
// "launcher". After a successful launcher update the strategy waits 500 ms and then calls the
// close-request handler, which the shell sets once at start-up to close the main window so the
// installer can replace the launcher's files.
//
// The staging swap for "applyEngineUpdate" runs as a task too (StartApplyTask), so its grace
// period and retries never hold up the window and it never overlaps an update. Anything else that
// touches the staging folder goes through RunIfIdle for the same reason.
//
// Threads: the Start calls and RunIfIdle on the UI thread; every task and every observer call on
// the worker.
// Destroying the manager asks a running task to stop (the download ends at its next chunk) and
// waits for it at most 5000 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/clock/clock.h"
#include "common/result/result.h"
#include "launcher/update/http_client.h"
#include "launcher/update/update_observers.h"
#include "launcher/update/update_strategy.h"
#include "launcher/update/update_task.h"

namespace quellix {

inline constexpr std::chrono::milliseconds kShutdownWait{5000};
inline constexpr char kLauncherVariant[] = "launcher";

class UpdateManager {
 public:
  // The process's manager, created on first use (thread-safe) and destroyed at process exit.
  static UpdateManager& GetInstance();

  // A manager of one's own (tools and tests). The clock paces progress reports and the pause
  // before the close request; null means the system clock.
  explicit UpdateManager(IClock* clock = nullptr);
  ~UpdateManager();
  UpdateManager(const UpdateManager&) = delete;
  UpdateManager& operator=(const UpdateManager&) = delete;

  // Starts an update task on a new worker thread. The strategy dies at once when the task is
  // refused. An error (kBusy), touching nothing of the running task, when a task is already
  // running or the thread cannot be created; the page then hears nothing.
  Status StartUpdateTask(UpdateTaskRequest request);

  // Starts the staging swap as a task; its result goes to observer (may be null). Refused like an
  // update task, and logged.
  Status StartApplyTask(IApplyObserver* observer);

  // Runs work on the calling thread unless a task runs; no task can start meanwhile, so work must
  // not call into the manager. Refused (and logged, naming what) while a task runs.
  Status RunIfIdle(const std::string& what, const std::function<void()>& work);

  // The swap an apply task runs (ApplyStagingUpdate unless a test or tool sets a faster one).
  void SetStagingSwap(std::function<bool()> swap);

  // Called on the worker thread 500 ms after a successful launcher update. It must only hand the
  // request to the UI thread (post, not send). Takes effect from the next started task.
  void SetCloseRequestHandler(std::function<void()> handler);

  // True from a successful start until the worker has left the pipeline.
  bool IsRunning() const;
  // Waits until no task runs; false when one still runs after `timeout`.
  bool WaitUntilIdle(std::chrono::milliseconds timeout);

  // Settings for the next started tasks: HTTP time-outs and trusted CAs, and how free space is
  // learned (default: the volume of the current directory).
  void SetHttpOptions(const HttpOptions& options);
  void SetFreeSpaceQuery(FreeSpaceQuery query);
  // How long destruction waits for a running task (kShutdownWait unless a test shortens it).
  void SetShutdownWait(std::chrono::milliseconds wait);

 private:
  static void WorkerMain(std::shared_ptr<UpdateTask> task);
  // Under lock_: refuses when a task runs, otherwise starts task on a new worker.
  Status StartLocked(std::shared_ptr<UpdateTask> task, const std::string& what);

  IClock* clock_;
  mutable std::mutex lock_;           // serialises starts and guards the settings below
  std::shared_ptr<UpdateTask> task_;  // the current (or last) task
  std::thread thread_;                // its worker
  std::function<void()> close_request_;
  HttpOptions http_options_;
  FreeSpaceQuery free_space_;
  std::function<bool()> staging_swap_;
  std::chrono::milliseconds shutdown_wait_ = kShutdownWait;
};

// Bytes available to this process on the volume of the current directory.
bool QueryFreeSpaceOfCurrentDirectory(uint64_t& available_bytes);

}  // namespace quellix
