#include "launcher/engine/engine_launch.h"

#include <chrono>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/engine/launch_token.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/debug_stream.h"

namespace quellix {

// `running` is true from a start until its watcher has seen the end. `unwatched` holds the pid of
// an engine whose watcher could not be started: nobody else waits for it, so the next launch
// request looks whether it has ended (which also reaps it).
struct EngineSession::State {
  std::mutex mutex;
  bool running = false;
  ProcessId unwatched = 0;
};

std::string FindPreset(std::string_view command) {
  static constexpr std::string_view kPresets[] = {"glass3d", "shutter3d", "depthonly", "sbs_lite",
                                                  "anaglyph"};
  for (std::string_view preset : kPresets) {
    const std::string fragment = "\"preset\":\"" + std::string(preset) + "\"";
    if (command.find(fragment) != std::string_view::npos) return std::string(preset);
  }
  return {};
}

std::vector<std::string> BuildEngineArguments(const std::string& token, const std::string& preset,
                                              const std::filesystem::path& base_directory) {
  std::vector<std::string> arguments;
  arguments.push_back("--launcher-token=" + token);
  if (!preset.empty()) arguments.push_back("--preset=" + preset);
  // The folder without a trailing separator, except at the root.
  std::string base = PathToUtf8(base_directory);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  arguments.push_back("--launcher-dir=" + base);
  return arguments;
}

void StartDetachedThread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

EngineSession::EngineSession(DetachedThreadStarter start_thread)
    : start_thread_(std::move(start_thread)), state_(std::make_shared<State>()) {}

bool EngineSession::EngineRunning() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->running && state_->unwatched != 0) {
    const WaitOutcome outcome =
        WaitForProcess(state_->unwatched, std::chrono::milliseconds(0)).outcome;
    if (outcome == WaitOutcome::kExited || outcome == WaitOutcome::kNoSuchProcess) {
      state_->running = false;
      state_->unwatched = 0;
    }
  }
  return state_->running;
}

Result<EngineLaunch> EngineSession::Launch(std::string_view command, EngineExitCallback on_exit) {
  if (EngineRunning()) {
    WriteDebugStream("[Launcher Host] The engine is already running; launch request ignored.\n");
    return MakeError(ErrorCategory::kBusy, "the engine is already running");
  }
  const std::string preset = FindPreset(command);
  const std::string token = GenerateLaunchToken();
  const std::filesystem::path exe = GetEngineExecutablePath();

  std::error_code ec;
  if (std::filesystem::exists(exe, ec)) {
    // Reported for support only; the launch does not depend on it.
    WriteDebugStream("[Launcher Host] Calculated Quellix.exe SHA256: " + ComputeFileSha256(exe) +
                     "\n");
    // Packages made on Windows store no execute permission; the engine must still start.
    if (std::filesystem::is_regular_file(exe, ec)) (void)MakeExecutable(exe);
  } else {
    WriteDebugStream(
        "[Launcher Host] Quellix.exe not found locally. Skipping integrity hash check.\n");
  }

  EngineLaunch launch;
  launch.arguments = BuildEngineArguments(token, preset, GetBaseDirectory());
  SpawnRequest request;
  request.program = exe;
  request.arguments = launch.arguments;
  request.working_directory = GetEngineDirectory();
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->running) {
      // Another launch got in between the check above and this one.
      return MakeError(ErrorCategory::kBusy, "the engine is already running");
    }
    const Result<ProcessId> spawned = SpawnProcess(request);
    if (!spawned.ok()) return spawned.error();
    launch.pid = *spawned;
    state_->running = true;
  }

  const ProcessId pid = launch.pid;
  const std::shared_ptr<State> state = state_;
  try {
    start_thread_([pid, state, on_exit = std::move(on_exit)] {
      const WaitResult waited = WaitForProcess(pid, std::chrono::milliseconds(-1));
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->running = false;
      }
      if (on_exit) on_exit(waited.exit_code);
    });
  } catch (const std::exception& e) {
    // Out of threads or memory: the engine runs on without a watcher. Its end is not reported, and
    // the next launch request looks for it instead.
    WriteDebugStream(std::string("[Launcher Host] Could not watch the engine process: ") +
                     e.what() + "\n");
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->unwatched = pid;
  }
  return launch;
}

EngineSession& TheEngineSession() {
  // Never destroyed: a watcher thread may still report while the process ends.
  static EngineSession* session = new EngineSession();
  return *session;
}

}  // namespace quellix
