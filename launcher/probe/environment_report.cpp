#include "launcher/probe/environment_report.h"

#include <cstdio>
#include <system_error>

#include "common/text/utf.h"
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
  const long long microseconds = static_cast<long long>(elapsed.count() / 1000);
  char line[512];
  std::snprintf(line, sizeof line,
                "[Launcher Host] Engine integrity verification completed. Result: %s, Mode: %s, "
                "Elapsed: %lld us (%.3f ms)\n",
                passed ? "PASS" : "FAIL", "FAST_METADATA", microseconds,
                static_cast<double>(microseconds) / 1000.0);
  WriteDebugStream(line);
}

// Escaped for a JSON string; bytes that are not UTF-8 become U+FFFD first so the page's JSON
// parser always gets valid text.
std::string JsonString(std::string_view text) {
  std::string quoted = "\"";
  quoted += IsValidUtf8(text) ? JsonEscape(text) : JsonEscape(Utf16ToUtf8(Utf8ToUtf16(text)));
  quoted += '"';
  return quoted;
}

const char* JsonBool(bool value) { return value ? "true" : "false"; }

}  // namespace

bool CheckEngineInstalled(const EnvironmentProbes& probes) {
  // All three presence queries come before any decision.
  const bool program_exists = PathExists(GetEngineExecutablePath());
  const bool version_exists = PathExists(GetEngineVersionFilePath());
  const bool variant_exists = PathExists(GetEngineVariantFilePath());
  if (!program_exists) return false;

  std::error_code ec;
  const auto size = std::filesystem::file_size(GetEngineExecutablePath(), ec);  // follows links
  if (ec || size < kMinimumEngineProgramSize) return false;
  if (!version_exists || !variant_exists) return false;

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
    std::filesystem::remove_all(GetStagingDirectory(), ec);
  };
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

std::string FormatEnvironmentReport(const EnvironmentReport& report) {
  std::string json = "{";
  json += "\"gpuVendor\":" + JsonString(report.gpu.vendor);
  json += ",\"gpuModel\":" + JsonString(report.gpu.model);
  json += ",\"gpuSmArch\":" + std::to_string(report.gpu.architecture);
  json += ",\"deviceFingerprint\":" + JsonString(report.device_fingerprint);
  json += ",\"osVersion\":" + JsonString(report.os_version);
  json += ",\"engineInstalled\":" + std::string(JsonBool(report.engine_installed));
  json += ",\"engineVariant\":" + JsonString(report.engine_variant);
  json += ",\"stagingReady\":" + std::string(JsonBool(report.staging_ready));
  json += ",\"currentVersion\":" + JsonString(report.current_version);
  json += ",\"launcherVersion\":" + JsonString(report.launcher_version);
  json += "}";
  return json;
}

std::string BuildEnvironmentReport(const EnvironmentProbes& probes) {
  return FormatEnvironmentReport(GatherEnvironmentReport(probes));
}

std::string BuildEnvironmentReport() { return BuildEnvironmentReport(DefaultEnvironmentProbes()); }

}  // namespace quellix
