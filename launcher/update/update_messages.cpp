#include "launcher/update/update_messages.h"

#include <cstdio>

#include "common/text/utf.h"

namespace quellix {

std::string BuildProgressMessage(int32_t percent, double speed_mb, int32_t remaining_seconds,
                                 const std::string& state) {
  // "%f": fixed notation, six decimals. The state words need no escaping.
  char speed[64];
  std::snprintf(speed, sizeof(speed), "%f", speed_mb);
  return "{\"updateProgress\":" + std::to_string(percent) + ",\"updateState\":\"" + state +
         "\",\"updateSpeedMB\":" + speed +
         ",\"remainingSeconds\":" + std::to_string(remaining_seconds) + "}";
}

std::string BuildErrorMessage(const std::string& message) {
  // Error texts may carry paths and system messages; escaping quotes, backslashes and control
  // characters keeps every message parseable by the page. Texts without them come out unchanged.
  return "{\"updateProgress\":-1,\"updateError\":\"" + JsonEscape(message) + "\"}";
}

std::string BuildCompleteMessage(const std::string& state, bool staging_ready) {
  std::string text = "{\"updateProgress\":100,\"updateState\":\"" + state + "\"";
  if (staging_ready) text += ",\"stagingReady\":true";
  text += ",\"updateSpeedMB\":0,\"remainingSeconds\":0}";
  return text;
}

}  // namespace quellix
