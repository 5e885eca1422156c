// The launcher's command line: normally empty; "--replace-old OLD PID VERSION" selects the replace
// job; developer builds also know a few switches for tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellix {

struct ReplaceJob {
  std::string old_path;
  long long pid = 0;
  std::string version;
};

// The first "--replace-old" (from index 1 on) that has three arguments after it; occurrences with
// fewer are skipped. Every other argument is ignored.
std::optional<ReplaceJob> FindReplaceJob(const std::vector<std::string>& arguments);

// A signed decimal with the C library's rules: leading white space skipped, optional sign,
// conversion stops at the first non-digit, 0 when there is no number; clamped to 32 bits.
long long ParseProcessId(std::string_view text);

// Switches for development and tests, left out of release builds.
struct DevSwitches {
  bool automation = false;   // "--automation": WebKit's WebDriver may drive the window
  std::string stand_in_gpu;  // "--stand-in-gpu=VENDOR:MODEL:ARCH"
  bool report_load = false;  // "--report-load": print "page loaded" when the page has loaded
};

DevSwitches ParseDevSwitches(const std::vector<std::string>& arguments);

}  // namespace quellix
