// The environment report: everything the page decides from, gathered on the UI thread (the bridge
// writes it as the page's message). Gathering it may delete a staging folder that is not newer
// than the installed engine.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/probe/gpu_info.h"

namespace quellix {

// The launcher's own version: the CMake project version, set by the build.
extern const char kLauncherVersion[];
inline constexpr size_t kMinimumEngineProgramSize = 10241;  // bytes; 10240 or less is a stub

struct EnvironmentReport {
  GpuInfo gpu;
  std::string device_fingerprint;
  std::string os_version;
  bool engine_installed = false;
  std::string engine_variant;
  bool staging_ready = false;
  std::string current_version;
  std::string launcher_version = kLauncherVersion;

  bool operator==(const EnvironmentReport&) const = default;
};

// What the report is made from; tests replace any of them. Every member must be set.
using StagingRemovalGate = std::function<bool(const std::function<void()>& remove)>;

struct EnvironmentProbes {
  std::function<GpuInfo()> detect_gpu;
  std::function<std::string()> os_version_text;
  std::function<std::string()> device_fingerprint;
  // The checksum-manifest check (directory, full_hash); the report uses metadata mode only.
  std::function<bool(const std::filesystem::path&, bool)> verify_checksums;
  // A monotonic clock reading, for timing the verification.
  std::function<std::chrono::nanoseconds()> monotonic_now;
  // Runs the removal of a stale staged engine, or refuses to (false); the launcher routes it
  // through the update manager so it never overlaps an update or an apply. Empty: removes at once.
  StagingRemovalGate staging_removal;
};

// The platform's probes, the real manifest check and the steady clock.
EnvironmentProbes DefaultEnvironmentProbes();

// Engine program present and larger than 10240 bytes, version and variant files present, and
// the engine folder passing the metadata-mode manifest check. When the check runs, its result and
// duration go to the debugger stream as one "[Launcher Host] Engine integrity verification ..."
// line.
bool CheckEngineInstalled(const EnvironmentProbes& probes);

// True when a staged engine program exists and its version is newer than the installed one.
// A staged engine that is not newer is deleted (errors ignored; through gate when one is given)
// and gives false.
bool CheckStagingReady(const StagingRemovalGate& gate = {});

EnvironmentReport GatherEnvironmentReport(const EnvironmentProbes& probes);

}  // namespace quellix
