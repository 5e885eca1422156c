/*
 * Runs at most one task at a time, an update pipeline or a staging swap, on a worker thread that
 * the manager owns. lock_ guards task_, thread_ and the settings. Each Start call copies the
 * settings into a fresh UpdateTask under lock_ and hands it to StartLocked, which refuses while a
 * task runs and otherwise spawns WorkerMain. WorkerMain runs the task's body, clears running, then
 * sets finished under finished_mutex and notifies. WaitUntilIdle and the destructor wait on that
 * notification. The destructor also sets cancel_requested and joins the worker, or detaches it
 * once the shutdown wait runs out.
 */
#include "launcher/update/update_manager.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "launcher/install/staging_swap.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {

// Measures the volume that holds the current directory. available_bytes is written only on
// success, so on failure the caller's variable keeps its old value.
bool QueryFreeSpaceOfCurrentDirectory(uint64_t& available_bytes) {
  std::error_code ec;
  const std::filesystem::space_info info = std::filesystem::space(".", ec);
  if (ec) return false;
  available_bytes = info.available;
  return true;
}

UpdateManager& UpdateManager::GetInstance() {
  // A function-local static: created once, thread-safely, and destroyed at process exit, which
  // stops a running task.
  static UpdateManager instance;
  return instance;
}

// A null clock falls back to the process-wide system clock. The free-space query and the staging
// swap get defaults that the setters can replace later.
UpdateManager::UpdateManager(IClock* clock)
    : clock_(clock != nullptr ? clock : &SystemClock()),
      free_space_(&QueryFreeSpaceOfCurrentDirectory),
      staging_swap_([] { return ApplyStagingUpdate(); }) {}

UpdateManager::~UpdateManager() {
  std::shared_ptr<UpdateTask> task;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // The task pointer is copied under the lock so that the long wait below runs without holding
    // lock_.
    task = task_;
  }
  // The pipeline reads this flag, so a running download stops at its next chunk.
  if (task) task->cancel_requested.store(true);
  if (!thread_.joinable()) return;
  bool finished = true;
  if (task) {
    std::unique_lock<std::mutex> lock(task->finished_mutex);
    // wait_for with a predicate returns whether finished became true within shutdown_wait_ (5000
    // ms unless changed). This also covers a worker that finished before the wait began.
    finished =
        task->finished_changed.wait_for(lock, shutdown_wait_, [&] { return task->finished; });
  }
  // A worker still busy after the wait (a hung connection, a long unpack) keeps its own
  // reference to the task and is left to end with the process.
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
}

Status UpdateManager::StartUpdateTask(UpdateTaskRequest request) {
  // Only the strategy is checked. A null observer is accepted and means that nothing is reported.
  if (!request.strategy) return MakeError(ErrorCategory::kInvalidInput, "No update strategy.");
  // The task is a local shared_ptr moved into StartLocked, so a refused task, and the strategy
  // with it, is destroyed before this call returns.
  auto task = std::make_shared<UpdateTask>();
  task->body = &RunPipeline;
  task->strategy = std::move(request.strategy);
  task->download_url = std::move(request.download_url);
  task->version = std::move(request.version);
  task->gpu_variant = std::move(request.gpu_variant);
  task->checksum_sha256 = std::move(request.checksum_sha256);
  task->uncompressed_size_bytes = request.uncompressed_size_bytes;
  task->observer = request.observer;

  // Settings are copied into the task under lock_, so later Set calls affect only tasks started
  // afterwards.
  std::lock_guard<std::mutex> guard(lock_);
  task->http_options = http_options_;
  task->clock = clock_;
  task->free_space = free_space_;
  task->close_request = close_request_;
  return StartLocked(std::move(task), "Update");
}

Status UpdateManager::StartApplyTask(IApplyObserver* observer) {
  auto task = std::make_shared<UpdateTask>();
  task->body = &RunApply;
  task->apply_observer = observer;

  std::lock_guard<std::mutex> guard(lock_);
  task->clock = clock_;
  task->swap = staging_swap_;
  Status started = StartLocked(std::move(task), "Apply of the staged engine");
  // Only apply refusals are logged here. Update refusals go back to the caller unlogged.
  if (!started.ok()) LogUpdateManager(started.message());
  return started;
}

Status UpdateManager::RunIfIdle(const std::string& what, const std::function<void()>& work) {
  std::lock_guard<std::mutex> guard(lock_);
  // lock_ stays held for the whole of work, so StartLocked cannot start a task meanwhile. Work
  // that calls back into the manager would block on this non-recursive mutex.
  if (task_ && task_->running.load()) {
    LogUpdateManager(what + " refused: a task is running.");
    return MakeError(ErrorCategory::kBusy, what + " refused: a task is running.");
  }
  work();
  return Status::Ok();
}

Status UpdateManager::StartLocked(std::shared_ptr<UpdateTask> task, const std::string& what) {
  // running, not the presence of task_, decides. A finished task stays in task_ until the next
  // start replaces it. Its worker has already left the body, so the join that follows waits only
  // for WorkerMain's last steps.
  if (task_ && task_->running.load()) {
    return MakeError(ErrorCategory::kBusy, what + " refused: a task is running.");
  }
  // Set before the thread exists, so IsRunning is true as soon as the Start call returns, even
  // before the worker is scheduled.
  task->running.store(true);

  // The previous worker has left its task (running was false); collect it.
  if (thread_.joinable()) thread_.join();
  try {
    // WorkerMain is static and receives its own shared_ptr, so the task stays alive while a
    // detached worker still uses it.
    thread_ = std::thread(&UpdateManager::WorkerMain, task);
  } catch (const std::system_error& error) {
    // running is cleared so that the next start is not refused.
    task->running.store(false);
    task_ = std::move(task);
    return SystemError(error.code().value(), "Cannot start the update worker.");
  }
  task_ = std::move(task);
  return Status::Ok();
}

void UpdateManager::WorkerMain(std::shared_ptr<UpdateTask> task) {
  // body is RunPipeline or RunApply, chosen by the Start call that built the task.
  task->body(*task);
  // running is cleared before finished is set: StartLocked and IsRunning look only at running,
  // while WaitUntilIdle and the destructor wait on finished.
  task->running.store(false);
  {
    std::lock_guard<std::mutex> lock(task->finished_mutex);
    // finished is set under finished_mutex, so a waiter that checks the predicate cannot miss the
    // notify that follows.
    task->finished = true;
  }
  task->finished_changed.notify_all();
}

void UpdateManager::SetCloseRequestHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> guard(lock_);
  close_request_ = std::move(handler);
}

bool UpdateManager::IsRunning() const {
  std::lock_guard<std::mutex> guard(lock_);
  // False before any task has started and again after the last task has left its body.
  return task_ && task_->running.load();
}

bool UpdateManager::WaitUntilIdle(std::chrono::milliseconds timeout) {
  std::shared_ptr<UpdateTask> task;
  {
    std::lock_guard<std::mutex> guard(lock_);
    task = task_;
  }
  // No task has ever started, so the manager is idle at once.
  if (!task) return true;
  std::unique_lock<std::mutex> lock(task->finished_mutex);
  // Waits on the task captured above. A task started after that capture is not waited for.
  return task->finished_changed.wait_for(lock, timeout, [&] { return task->finished; });
}

void UpdateManager::SetHttpOptions(const HttpOptions& options) {
  std::lock_guard<std::mutex> guard(lock_);
  http_options_ = options;
}

void UpdateManager::SetShutdownWait(std::chrono::milliseconds wait) {
  std::lock_guard<std::mutex> guard(lock_);
  shutdown_wait_ = wait;
}

void UpdateManager::SetStagingSwap(std::function<bool()> swap) {
  std::lock_guard<std::mutex> guard(lock_);
  staging_swap_ = std::move(swap);
}

void UpdateManager::SetFreeSpaceQuery(FreeSpaceQuery query) {
  std::lock_guard<std::mutex> guard(lock_);
  free_space_ = std::move(query);
}

}  // namespace quellix
