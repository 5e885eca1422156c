// GetOsVersionText: a human-readable OS version with its build, for display and telemetry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quellix {

// This machine's text. Linux: the distribution's pretty name followed by " (Build " + kernel
// release + ")", e.g. "Debian GNU/Linux 12 (bookworm) (Build 6.1.0-18-amd64)". Windows: see
// WindowsVersionText.
std::string GetOsVersionText();

// Windows naming from RtlGetVersion's major, minor and build numbers: "Windows 11 (Build 22631)",
// "Windows NT 6.0 (Build 6002)"; exactly "Windows 10" when the version call is unavailable.
struct WindowsVersion {
  uint32_t major;
  uint32_t minor;
  uint32_t build;
};
std::string WindowsVersionText(const std::optional<WindowsVersion>& version);

// The distribution name from os-release content: PRETTY_NAME, else NAME, else "Linux" (the
// defaults os-release itself defines). Quotes and backslash escapes are removed.
std::string DistributionNameFromOsRelease(std::string_view os_release);

// name + " (Build " + kernel_release + ")"; the bare name when the release is unknown.
std::string LinuxVersionText(std::string_view distribution_name, std::string_view kernel_release);

}  // namespace quellix
