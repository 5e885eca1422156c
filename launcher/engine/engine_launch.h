// Starting the engine for the page's "launchEngine" command, and watching it until it ends.
//
// The engine runs in B/engine with its per-launch token, an optional stereo preset and the
// launcher's folder B. A watcher thread per launch waits for the engine and then calls the
// caller's exit callback; what the page is told, and how, is the caller's business. While an
// engine of ours runs, a second launch is refused.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/process/process.h"
#include "common/result/result.h"

namespace quellix {

// Called once, on the watcher thread, when the engine has ended. exit_code is the engine's, or -1
// when it could not be collected.
using EngineExitCallback = std::function<void(int exit_code)>;

// The first of glass3d, shutter3d, depthonly, sbs_lite, anaglyph (in that order) whose
// "\"preset\":\"NAME\"" fragment occurs in the command; empty when none does.
std::string FindPreset(std::string_view command);

// The engine's arguments after its program path: "--launcher-token=T", "--preset=P" when a preset
// is given, "--launcher-dir=B". Separate arguments, nothing quoted.
std::vector<std::string> BuildEngineArguments(const std::string& token, const std::string& preset,
                                              const std::filesystem::path& base_directory);

struct EngineLaunch {
  ProcessId pid = 0;
  std::vector<std::string> arguments;  // as passed, for the caller's records
};

// Runs the body on a thread of its own that nobody joins. May throw what std::thread throws.
using DetachedThreadStarter = std::function<void(std::function<void()> body)>;
void StartDetachedThread(std::function<void()> body);

// One engine at a time. The launcher has one of these for its whole life (`TheEngineSession`).
class EngineSession {
 public:
  explicit EngineSession(DetachedThreadStarter start_thread = StartDetachedThread);

  // Hashes the engine program for the debugger stream, starts it and a watcher for it. Refused
  // with a kBusy error while the engine of an earlier launch still runs; a kSystem error when the
  // program could not be started. Does not touch the window or the page.
  Result<EngineLaunch> Launch(std::string_view command, EngineExitCallback on_exit);

  bool EngineRunning();

 private:
  struct State;

  DetachedThreadStarter start_thread_;
  // Shared with the watcher threads, which may outlive a session in tests.
  std::shared_ptr<State> state_;
};

EngineSession& TheEngineSession();

}  // namespace quellix
