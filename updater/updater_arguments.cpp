/*
 * Reads the updater's command line. Each value is the rest of the first argument that starts with
 * its prefix. The pid text becomes a 32-bit number that clamps instead of overflowing.
 */
#include "updater/updater_arguments.h"

#include <limits>

namespace quellix::updater {
namespace {

// The characters wcstol skips before the number.
bool IsLeadingSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::string GetArgumentValue(const std::vector<std::string>& args, std::string_view prefix) {
  for (const std::string& arg : args) {
    if (std::string_view(arg).starts_with(prefix)) return arg.substr(prefix.size());
  }
  // An absent prefix and a present but empty value both give an empty string, so HasRequiredValues
  // treats them the same.
  return {};
}

bool UpdaterArguments::HasRequiredValues() const {
  return !mode.empty() && !target_pid.empty() && !staging_dir.empty() && !dest_dir.empty();
}

UpdaterArguments ParseUpdaterArguments(const std::vector<std::string>& args) {
  UpdaterArguments parsed;
  parsed.mode = GetArgumentValue(args, kModePrefix);
  parsed.target_pid = GetArgumentValue(args, kTargetPidPrefix);
  parsed.staging_dir = GetArgumentValue(args, kStagingDirPrefix);
  parsed.dest_dir = GetArgumentValue(args, kDestDirPrefix);
  parsed.version = GetArgumentValue(args, kVersionPrefix);
  return parsed;
}

int32_t ParseTargetPid(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsLeadingSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulate in 64 bits and stop growing once past the 32-bit range: the clamp is all that
  // matters after that.
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMinMagnitude = kMax + 1;
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Digits after the magnitude passes 2147483648 are consumed but ignored, which keeps it far
    // below the int64 limit. Twenty-three nines stop growing at 9999999999 and clamp to the
    // maximum.
    if (magnitude <= kMinMagnitude) magnitude = magnitude * 10 + (text[i] - '0');
  }
  if (negative) {
    // The negative side reaches one further: "-2147483648" gives magnitude 2147483648 and returns
    // the minimum exactly, while smaller magnitudes are negated directly.
    return magnitude >= kMinMagnitude ? std::numeric_limits<int32_t>::min()
                                      : static_cast<int32_t>(-magnitude);
  }
  return magnitude >= kMax ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(magnitude);
}

}  // namespace quellix::updater
