// "updater.log": one message per line, CR LF, no prefix or timestamp. Each line opens the file
// for appending and closes it again, so a crash never loses what was written before it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellix::updater {

inline constexpr std::string_view kUpdaterLogFileName = "updater.log";

class UpdaterLog {
 public:
  explicit UpdaterLog(std::filesystem::path path) : path_(std::move(path)) {}

  // Appends the message and CR LF. A log that cannot be written is not an error of the update:
  // there is nowhere else to report it.
  void Write(std::string_view message) const;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Text that came from the system or an exception as 8-bit bytes: kept when it is UTF-8,
// otherwise each byte is taken as one character (Latin-1) so the log stays valid UTF-8.
std::string TextFromSystemBytes(std::string_view bytes);

}  // namespace quellix::updater
