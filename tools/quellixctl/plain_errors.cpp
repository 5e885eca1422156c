/*
 * Turns the downloader's log-style failure messages into plain words. Three fixed messages are
 * matched whole. The rest are matched by prefix against a table, and whatever follows the prefix
 * is taken as the number. For system-error entries the number becomes the system's text, placed
 * after the part file's name. Other entries splice the number between their plain and closing
 * text. A message that matches nothing is returned unchanged.
 */
#include "tools/quellixctl/plain_errors.h"

#include <cstdlib>
#include <string_view>

#include "common/process/process.h"

namespace quellix::ctl {
namespace {

// One table row. `plain` is always followed by a space and then either the number or the part file
// and the system's reason.
struct Translation {
  std::string_view prefix;  // the log text up to the number
  const char* plain;        // what went wrong; the number (or the file and the reason) follows
  const char* closing;      // after the number
  bool system_error;        // the number is a system error number
};

// Scanned in order, and the first prefix that matches wins.
constexpr Translation kTranslations[] = {
    {"CreateFileW failed for output part file. Error: ", "cannot create the part file", "", true},
    {"WriteFile failed for output part file. Error: ", "cannot write the part file", "", true},
    {"MoveFileExW failed. Error: ", "cannot move the finished download into place", "", true},
    {"HTTP request error status: ", "the server answered with HTTP status", "", false},
    {"InternetOpenW failed. Error: ", "cannot set up the HTTP client (error", ")", false},
    {"InternetCrackUrlW failed. Error: ", "the address is not a usable URL (error", ")", false},
    {"InternetConnectW failed. Error: ", "cannot connect to the server (error", ")", false},
    {"HttpOpenRequestW failed. Error: ", "cannot make the HTTP request (error", ")", false},
    {"HttpSendRequestW failed. Error: ", "the server could not be reached (error", ")", false},
};

}  // namespace

std::string PlainDownloadError(const std::string& message, const std::string& destination) {
  if (message == "Download failed or incomplete. Size mismatch.") {
    return "the download ended early: fewer bytes arrived than the server announced";
  }
  if (message == "SHA256 verification failed. Package may be corrupted.") {
    return "the downloaded file does not match the expected SHA-256; it was deleted";
  }
  if (message == "Download cancelled.") {
    return "download stopped; run the same command again to resume";
  }
  for (const Translation& t : kTranslations) {
    // A message shorter than the prefix compares unequal here, so it simply moves on to the next
    // row.
    if (message.compare(0, t.prefix.size(), t.prefix) != 0) continue;
    const std::string number = message.substr(t.prefix.size());
    if (t.system_error) {
      // For example, "CreateFileW failed for output part file. Error: N" with destination
      // "pkg.zip" becomes "cannot create the part file pkg.zip.part: " followed by the system's
      // text for N. atoi gives 0 when the rest is not a number.
      return std::string(t.plain) + " " + destination +
             ".part: " + SystemErrorMessage(std::atoi(number.c_str()));
    }
    // For example, "HTTP request error status: 404" becomes "the server answered with HTTP status
    // 404", and "InternetOpenW failed. Error: N" becomes "cannot set up the HTTP client (error
    // N)".
    return std::string(t.plain) + " " + number + t.closing;
  }
  return message;
}

}  // namespace quellix::ctl
