/*
 * Builds OS version text from raw facts. Windows names come from the major, minor and build
 * numbers. Linux names come from os-release content scanned line by line, with the kernel release
 * appended as the build.
 */
#include "launcher/probe/os_version.h"

namespace quellix {
namespace {

// One os-release value: unquoted, or in single or double quotes with shell-style backslash
// escapes.
std::string UnquoteOsReleaseValue(std::string_view raw) {
  // Drops trailing spaces, tabs and carriage returns from CRLF files before checking for quotes.
  while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\t' || raw.back() == '\r')) {
    raw.remove_suffix(1);
  }
  if (raw.empty() || (raw.front() != '"' && raw.front() != '\'')) return std::string(raw);
  const char quote = raw.front();
  std::string value;
  // Copies up to the matching quote and ignores the rest; an unclosed quote keeps everything to
  // the end. Backslashes escape only inside double quotes: PRETTY_NAME="A \"B\"" gives A "B", and
  // a final lone backslash is kept.
  for (size_t i = 1; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == quote) break;
    if (c == '\\' && quote == '"' && i + 1 < raw.size()) {
      value += raw[++i];
      continue;
    }
    value += c;
  }
  return value;
}

std::string OsReleaseValue(std::string_view os_release, std::string_view key) {
  size_t start = 0;
  while (start < os_release.size()) {
    size_t end = os_release.find('\n', start);
    if (end == std::string_view::npos) end = os_release.size();
    const std::string_view line = os_release.substr(start, end - start);
    // The key must start the line and be followed directly by '=', so NAME does not match a
    // PRETTY_NAME line. The first matching line wins.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return UnquoteOsReleaseValue(line.substr(key.size() + 1));
    }
    start = end + 1;
  }
  return {};
}

}  // namespace

std::string WindowsVersionText(const std::optional<WindowsVersion>& version) {
  if (!version) return "Windows 10";
  std::string name;
  if (version->major == 10 && version->minor == 0) {
    // Windows 10 and 11 both report 10.0, so build 22000 separates them: 10.0.19045 gives "Windows
    // 10 (Build 19045)".
    name = version->build >= 22000 ? "Windows 11" : "Windows 10";
  } else if (version->major == 6 && version->minor == 3) {
    name = "Windows 8.1";
  } else if (version->major == 6 && version->minor == 2) {
    name = "Windows 8";
  } else if (version->major == 6 && version->minor == 1) {
    name = "Windows 7";
  } else {
    name = "Windows NT " + std::to_string(version->major) + "." + std::to_string(version->minor);
  }
  return name + " (Build " + std::to_string(version->build) + ")";
}

std::string DistributionNameFromOsRelease(std::string_view os_release) {
  std::string name = OsReleaseValue(os_release, "PRETTY_NAME");
  // An empty value counts as absent, so an empty PRETTY_NAME also falls back to NAME.
  if (name.empty()) name = OsReleaseValue(os_release, "NAME");
  if (name.empty()) name = "Linux";
  return name;
}

std::string LinuxVersionText(std::string_view distribution_name, std::string_view kernel_release) {
  std::string text(distribution_name);
  // An empty kernel release leaves the bare distribution name, with no build suffix.
  if (!kernel_release.empty()) text += " (Build " + std::string(kernel_release) + ")";
  return text;
}

}  // namespace quellix
