// Every message the host sends to the page, built with the one JSON writer: compact objects with
// their members in a fixed order, which the page reads as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "launcher/probe/environment_report.h"

namespace quellix {

// {"updateProgress":P,"updateState":"S","updateSpeedMB":S.SSSSSS,"remainingSeconds":R}
std::string BuildProgressMessage(int32_t percent, double speed_mb, int32_t remaining_seconds,
                                 std::string_view state);
// {"updateProgress":-1,"updateError":"..."}
std::string BuildErrorMessage(std::string_view message);
// {"updateProgress":100,"updateState":"S"[,"stagingReady":true],"updateSpeedMB":0,
//  "remainingSeconds":0}
std::string BuildCompleteMessage(std::string_view state, bool staging_ready);
// The reply to "applyEngineUpdate": on success {"updateState":"complete","updateProgress":100,
// "stagingReady":false,"currentVersion":"V"}, otherwise the error message with the apply failure
// text.
std::string BuildApplyResultMessage(bool applied, std::string_view current_version);
// {"engineRunning":true,"isLaunching":false}
std::string BuildEngineRunningMessage();
// {"cmd":"engineExited","isLaunching":false,"engineRunning":false}
std::string BuildEngineExitedMessage();
// {"gpuVendor":...,"launcherVersion":"..."}: the ten members in order.
std::string BuildEnvironmentReportMessage(const EnvironmentReport& report);

}  // namespace quellix
