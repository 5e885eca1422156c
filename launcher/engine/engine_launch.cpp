#include "launcher/engine/engine_launch.h"

#include <chrono>
#include <system_error>
#include <thread>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/engine/launch_token.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/debug_stream.h"
#include "launcher/queue/ui_queue.h"

namespace quellix {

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

EngineLaunchResult LaunchEngine(std::string_view command) {
  EngineLaunchResult result;
  const std::string preset = FindPreset(command);
  const std::string token = GenerateLaunchToken();
  const std::filesystem::path exe = GetEngineExecutablePath();

  std::error_code ec;
  if (std::filesystem::exists(exe, ec)) {
    // Reported for support only; the launch does not depend on it.
    WriteDebugStream("[Launcher Host] Calculated Quellix.exe SHA256: " + ComputeFileSha256(exe) +
                     "\n");
    // Packages made on Windows store no execute permission; the engine must still start.
    std::string ignored;
    if (std::filesystem::is_regular_file(exe, ec)) MakeExecutable(exe, ignored);
  } else {
    WriteDebugStream(
        "[Launcher Host] Quellix.exe not found locally. Skipping integrity hash check.\n");
  }

  result.arguments = BuildEngineArguments(token, preset, GetBaseDirectory());
  SpawnRequest request;
  request.program = exe;
  request.arguments = result.arguments;
  request.working_directory = GetEngineDirectory();
  const SpawnResult spawned = SpawnProcess(request);
  if (!spawned.started) return result;

  result.started = true;
  result.pid = spawned.pid;
  // Nothing keeps the thread: it ends after posting, or with the process.
  std::thread(WatchEngineExit, spawned.pid).detach();
  return result;
}

void WatchEngineExit(ProcessId pid) {
  WaitForProcess(pid, std::chrono::milliseconds(-1));
  PostToUi(BRIDGE_TO_PAGE_AND_SHOW, kEngineExitedMessage);
}

}  // namespace quellix
