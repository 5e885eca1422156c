/*
 * Gathers the environment report from the probes and the state files, and decides two flags from
 * the file system. The engine counts as installed only when the program, its size, both state
 * files and the metadata checksum pass all hold; the check is timed with the injected clock and
 * logged to the debugger stream. A staged engine that is not newer is removed, through the gate
 * when one is given.
 */
#include "launcher/probe/environment_report.h"

#include <system_error>

#include "common/text/number_text.h"
#include "launcher/layout/install_layout.h"
#include "launcher/layout/state_files.h"
#include "launcher/log/debug_stream.h"
#include "launcher/probe/version_compare.h"

namespace quellix {

const char kLauncherVersion[] = QUELLIX_LAUNCHER_VERSION;

namespace {

// Presence the way a file-attributes query sees it: a dangling link still exists.
bool PathExists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void WriteVerificationLine(bool passed, std::chrono::nanoseconds elapsed) {
  // Cut to whole microseconds: 1234567 ns gives 1234 us and 1.234 ms.
  const int64_t microseconds = static_cast<int64_t>(elapsed.count() / 1000);
  // Locale-free: the toolkit may have switched the process to a decimal-comma locale.
  WriteDebugStream(
      std::string("[Launcher Host] Engine integrity verification completed. Result: ") +
      (passed ? "PASS" : "FAIL") +
      ", Mode: FAST_METADATA, Elapsed: " + FormatInteger(microseconds) + " us (" +
      FormatFixed(static_cast<double>(microseconds) / 1000.0, 3) + " ms)\n");
}

}  // namespace

bool CheckEngineInstalled(const EnvironmentProbes& probes) {
  // All three presence queries come before any decision.
  const bool program_exists = PathExists(GetEngineExecutablePath());
  const bool version_exists = PathExists(GetEngineVersionFilePath());
  const bool variant_exists = PathExists(GetEngineVariantFilePath());
  if (!program_exists) return false;

  std::error_code ec;
  const auto size = std::filesystem::file_size(GetEngineExecutablePath(), ec);  // follows links
  // 10240 bytes fails and 10241 passes, since the test is size < kMinimumEngineProgramSize; a size
  // error also fails.
  if (ec || size < kMinimumEngineProgramSize) return false;
  if (!version_exists || !variant_exists) return false;

  // Both readings come from the injected clock and bracket only the checksum check, so tests
  // control the elapsed value.
  const std::chrono::nanoseconds start = probes.monotonic_now();
  const bool passed = probes.verify_checksums(GetEngineDirectory(), /*full_hash=*/false);
  const std::chrono::nanoseconds end = probes.monotonic_now();
  WriteVerificationLine(passed, end - start);
  return passed;
}

bool CheckStagingReady(const StagingRemovalGate& gate) {
  if (!PathExists(GetStagingExecutablePath())) return false;
  const std::string staged = ReadStagingVersion();
  const std::string installed = ReadEngineVersion();
  if (IsVersionNewer(staged, installed)) return true;
  // Not newer: nothing to apply, so the staged copy only takes space.
  const auto remove = [] {
    std::error_code ec;
    // The error-code form swallows a failed removal instead of throwing.
    std::filesystem::remove_all(GetStagingDirectory(), ec);
  };
  // The gate's bool result is not examined; false is returned even when the gate refuses.
  if (gate) {
    gate(remove);
  } else {
    remove();
  }
  return false;
}

EnvironmentReport GatherEnvironmentReport(const EnvironmentProbes& probes) {
  EnvironmentReport report;
  report.gpu = probes.detect_gpu();
  report.os_version = probes.os_version_text();
  report.device_fingerprint = probes.device_fingerprint();
  report.engine_installed = CheckEngineInstalled(probes);
  report.engine_variant = ReadEngineVariant();
  report.staging_ready = CheckStagingReady(probes.staging_removal);
  report.current_version = ReadEngineVersion();
  report.launcher_version = kLauncherVersion;
  return report;
}

}  // namespace quellix
