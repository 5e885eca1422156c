/*
 * Builds each message from the host to the page as one chain on a JsonObjectWriter, adding members
 * in exactly the order the header shows. All escaping, UTF-8 repair and locale-free number writing
 * happens in the writer. The only choices made here are the fixed numbers: -1 marks an error, 100
 * marks done, and 0 is sent for speed and time at completion.
 */
#include "launcher/bridge/page_messages.h"

#include "launcher/bridge/json_writer.h"
#include "launcher/bridge/page_protocol.h"

namespace quellix {

namespace p = page_protocol;

// The page shows the speed with six decimals, as the host has always sent it.
constexpr int kSpeedDecimals = 6;

std::string BuildProgressMessage(int32_t percent, double speed_mb, int32_t remaining_seconds,
                                 std::string_view state) {
  return JsonObjectWriter()
      .Integer(p::kUpdateProgress, percent)
      .String(p::kUpdateState, state)
      .Fixed(p::kUpdateSpeedMB, speed_mb, kSpeedDecimals)
      .Integer(p::kRemainingSeconds, remaining_seconds)
      .Text();
}

std::string BuildErrorMessage(std::string_view message) {
  return JsonObjectWriter().Integer(p::kUpdateProgress, -1).String(p::kUpdateError, message).Text();
}

// stagingReady is added only when true, between updateState and the zeros. A false flag leaves the
// member out rather than writing false.
std::string BuildCompleteMessage(std::string_view state, bool staging_ready) {
  JsonObjectWriter writer;
  writer.Integer(p::kUpdateProgress, 100).String(p::kUpdateState, state);
  if (staging_ready) writer.Bool(p::kStagingReady, true);
  // Speed and time go through Integer here, so the page gets 0 instead of the six-decimal 0.000000
  // that a progress message carries.
  return writer.Integer(p::kUpdateSpeedMB, 0).Integer(p::kRemainingSeconds, 0).Text();
}

std::string BuildApplyResultMessage(bool applied, std::string_view current_version) {
  // A failed apply ignores current_version and sends the error message with the fixed failure
  // text, so the page sees updateProgress -1.
  if (!applied) return BuildErrorMessage(p::kApplyFailedText);
  return JsonObjectWriter()
      .String(p::kUpdateState, p::kStateComplete)
      .Integer(p::kUpdateProgress, 100)
      .Bool(p::kStagingReady, false)
      .String(p::kCurrentVersion, current_version)
      .Text();
}

std::string BuildEngineRunningMessage() {
  return JsonObjectWriter().Bool(p::kEngineRunning, true).Bool(p::kIsLaunching, false).Text();
}

std::string BuildEngineExitedMessage() {
  return JsonObjectWriter()
      .String(p::kCommandKey, p::kEngineExited)
      .Bool(p::kIsLaunching, false)
      .Bool(p::kEngineRunning, false)
      .Text();
}

std::string BuildEnvironmentReportMessage(const EnvironmentReport& report) {
  return JsonObjectWriter()
      .String(p::kGpuVendor, report.gpu.vendor)
      .String(p::kGpuModel, report.gpu.model)
      .Unsigned(p::kGpuSmArch, report.gpu.architecture)
      .String(p::kDeviceFingerprint, report.device_fingerprint)
      .String(p::kOsVersion, report.os_version)
      .Bool(p::kEngineInstalled, report.engine_installed)
      .String(p::kEngineVariant, report.engine_variant)
      .Bool(p::kStagingReady, report.staging_ready)
      .String(p::kCurrentVersion, report.current_version)
      .String(p::kLauncherVersion, report.launcher_version)
      .Text();
}

}  // namespace quellix
