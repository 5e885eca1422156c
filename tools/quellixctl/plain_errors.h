// The downloader reports failures in the launcher's diagnostic-log wording ("CreateFileW failed
// for output part file. Error: 2"). On the command line the same failure is said in plain words.
#pragma once

#include <string>

namespace quellix::ctl {

// `destination` is the file the download was going to; unknown messages come back unchanged.
std::string PlainDownloadError(const std::string& message, const std::string& destination);

}  // namespace quellix::ctl
