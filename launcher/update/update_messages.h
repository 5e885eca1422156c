// The update-state messages of the bridge protocol: compact JSON texts with their fields in a
// fixed order, built by concatenation. The page reads them as they are, so they are byte exact.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

// {"updateProgress":P,"updateState":"S","updateSpeedMB":%f,"remainingSeconds":R}
std::string BuildProgressMessage(int32_t percent, double speed_mb, int32_t remaining_seconds,
                                 const std::string& state);
// {"updateProgress":-1,"updateError":"..."}
std::string BuildErrorMessage(const std::string& message);
// {"updateProgress":100,"updateState":"S"[,"stagingReady":true],"updateSpeedMB":0,
//  "remainingSeconds":0}
std::string BuildCompleteMessage(const std::string& state, bool staging_ready);

}  // namespace quellix
