// Starting the engine for the page's "launchEngine" command, and watching it until it ends.
//
// The engine runs in B/engine with its per-launch token, an optional stereo preset and the
// launcher's folder B. A watcher thread per launch waits for the engine and then posts the exit
// notice to the UI queue with kind 2, which shows the launcher window again.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/process/process.h"

namespace quellix {

inline constexpr char kEngineExitedMessage[] =
    "{\"cmd\":\"engineExited\",\"isLaunching\":false,\"engineRunning\":false}";

// The first of glass3d, shutter3d, depthonly, sbs_lite, anaglyph (in that order) whose
// "\"preset\":\"NAME\"" fragment occurs in the command; empty when none does.
std::string FindPreset(std::string_view command);

// The engine's arguments after its program path: "--launcher-token=T", "--preset=P" when a preset
// is given, "--launcher-dir=B". Separate arguments, nothing quoted.
std::vector<std::string> BuildEngineArguments(const std::string& token, const std::string& preset,
                                              const std::filesystem::path& base_directory);

struct EngineLaunchResult {
  bool started = false;
  ProcessId pid = 0;
  std::vector<std::string> arguments;  // as passed, for the caller's records
};

// Hashes the engine program for the debugger stream, starts it and, when it started, a detached
// watcher thread. Does not touch the window or the page.
EngineLaunchResult LaunchEngine(std::string_view command);

// The watcher's body: waits for the engine without time-out, then posts kEngineExitedMessage
// with kind BRIDGE_TO_PAGE_AND_SHOW.
void WatchEngineExit(ProcessId pid);

}  // namespace quellix
