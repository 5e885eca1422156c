// The updater's command line: five values looked up by prefix.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quellix::updater {

inline constexpr std::string_view kModePrefix = "--mode=";
inline constexpr std::string_view kTargetPidPrefix = "--target-pid=";
inline constexpr std::string_view kStagingDirPrefix = "--staging-dir=";
inline constexpr std::string_view kDestDirPrefix = "--dest-dir=";
inline constexpr std::string_view kVersionPrefix = "--version=";

// The rest of the first argument that starts with the prefix (case-sensitive, at position 0),
// or empty when none does. The program path (args[0]) is scanned like any other argument.
std::string GetArgumentValue(const std::vector<std::string>& args, std::string_view prefix);

struct UpdaterArguments {
  std::string mode;
  std::string target_pid;
  std::string staging_dir;
  std::string dest_dir;
  std::string version;

  // Everything but the version is required.
  bool HasRequiredValues() const;
};

UpdaterArguments ParseUpdaterArguments(const std::vector<std::string>& args);

// The pid text read the way the Windows C runtime's wcstol reads base 10 with a 32-bit long:
// leading white space and one sign allowed, stops at the first non-digit, no digits gives 0, and
// values out of range clamp to the 32-bit limits.
int32_t ParseTargetPid(std::string_view text);

}  // namespace quellix::updater
