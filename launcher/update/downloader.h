// Fetches one package over HTTP or HTTPS into a local file, resuming an earlier partial download
// when it can, and verifies it before it is used.
//
// The download goes to DEST + ".part"; only a complete file is moved to DEST, and with an expected
// SHA-256 it is hashed there and deleted when it does not match. A partial file left by a failure,
// a cancellation or a killed process is where the next call resumes (a ranged GET from its size).
// There are no retries inside a call: the caller starts a new one.
//
// Runs on the calling thread and blocks it. Each failure is written to "downloader.log" with the
// "[Downloader] " prefix and reported once to the observer with the same text.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/clock/clock.h"
#include "launcher/update/http_client.h"
#include "launcher/update/update_observers.h"

namespace quellix {

inline constexpr char kPartFileSuffix[] = ".part";

class Downloader {
 public:
  // The observer may be null (then nothing is reported). The clock times the progress reports;
  // null means the system clock.
  explicit Downloader(IDownloadObserver* observer, HttpOptions http_options = {},
                      IClock* clock = nullptr);

  // Content-Length of a HEAD answer with status 200; 0 when it cannot be learned. Reports
  // nothing and writes no log line.
  uint64_t GetRemoteFileSize(const std::string& url);

  // True when `destination` exists complete and, with a non-empty expected_sha256 (hex, any
  // letter case), verified. cancel_flag is read before each chunk is written; once set, the call
  // ends with "Download cancelled." and leaves the part file for a later resume.
  bool DownloadFile(const std::string& url, const std::filesystem::path& destination,
                    const std::string& expected_sha256, const std::atomic<bool>& cancel_flag);

 private:
  // Logs the message, reports it to the observer and returns false.
  bool Fail(const std::string& message);

  IDownloadObserver* observer_;
  HttpOptions http_options_;
  IClock* clock_;
};

}  // namespace quellix
