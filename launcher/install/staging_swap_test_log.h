// Reads "downloader.log" of the current (temporary) install back as lines, for the install
// room's tests.
#pragma once

#include <string>
#include <vector>

#include "launcher/log/diagnostic_log.h"
#include "tests/support/temp_dir.h"

namespace quellix::testing {

inline std::vector<std::string> ReadLogLines() {
  std::string text = ReadFile(kDiagnosticLogName);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The log lines that start with the prefix, prefix removed.
inline std::vector<std::string> ReadLogLines(const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : ReadLogLines()) {
    if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
  }
  return out;
}

}  // namespace quellix::testing
