/*
 * Reads the launcher's arguments. FindReplaceJob scans for the replace switch, takes the three
 * arguments after it and passes the id through ParseProcessId. ParseDevSwitches scans the same
 * list on its own. Both skip argument zero.
 */
#include "launcher/app/command_line.h"

#include <climits>

namespace quellix {

std::optional<ReplaceJob> FindReplaceJob(const std::vector<std::string>& arguments) {
  for (size_t i = 1; i < arguments.size(); ++i) {
    // i + 3 must be a valid index: with five arguments the switch qualifies at index 1 but not at
    // index 2.
    if (arguments[i] != "--replace-old" || i + 3 >= arguments.size()) continue;
    ReplaceJob job;
    job.old_path = arguments[i + 1];
    job.pid = ParseProcessId(arguments[i + 2]);
    job.version = arguments[i + 3];
    return job;
  }
  return std::nullopt;
}

long long ParseProcessId(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                             text[i] == '\r' || text[i] == '\v' || text[i] == '\f')) {
    ++i;
  }
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  // Example: "99999999999" reaches 9999999999 after ten digits, which is past the pin, so the
  // eleventh digit is dropped and the result clamps to INT_MAX.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Past the 32-bit range the value is pinned; further digits cannot bring it back.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (text[i] - '0');
  }
  // Negating after accumulation lets "-2147483648" come out as exactly INT_MIN.
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return value;
}

DevSwitches ParseDevSwitches(const std::vector<std::string>& arguments) {
  DevSwitches switches;
  constexpr std::string_view kStandInGpu = "--stand-in-gpu=";
  for (size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--automation") {
      switches.automation = true;
    } else if (argument == "--report-load") {
      switches.report_load = true;
    } else if (argument.rfind(kStandInGpu, 0) == 0) {
      switches.stand_in_gpu = argument.substr(kStandInGpu.size());
    }
  }
  return switches;
}

}  // namespace quellix
