// Fetches one package over HTTP or HTTPS into a local file, resuming an earlier partial download
// when it can, and verifies it before it is used.
//
// The download goes to DEST + ".part" in a folder made private to the user; only a complete file
// is moved to DEST, and only after it is flushed to disk. Its SHA-256 is computed from the bytes as
// they are written (after the part file's own bytes on a resume), and DEST is deleted when it does
// not match the expected digest. Without a well-formed expected digest nothing is downloaded:
// every package is installed or run afterwards. No byte past the announced length is written.
//
// A partial file left by a failure, a cancellation or a killed process is where the next call
// resumes (a ranged GET from its size), unless it belongs to another package (its digest is kept
// beside it in ".part.sha256") or the server answers from another byte; then the next download
// starts from byte 0. There are no retries inside a call: the caller starts a new one.
//
// Runs on the calling thread and blocks it; the hashing runs beside it on a thread of its own,
// which has ended by the time the call returns, whatever the outcome. Each failure is written to
// "downloader.log" with the "[Downloader] " prefix and reported once to the observer with the
// same text.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/clock/clock.h"
#include "common/result/result.h"
#include "launcher/update/http_client.h"
#include "launcher/update/update_observers.h"

namespace quellix {

inline constexpr char kPartFileSuffix[] = ".part";

// True for exactly 64 hexadecimal digits, any letter case: the only digests a package is accepted
// with.
bool IsSha256Hex(std::string_view text);

class Downloader {
 public:
  // The observer may be null (then nothing is reported). The clock times the progress reports;
  // null means the system clock.
  explicit Downloader(IDownloadObserver* observer, HttpOptions http_options = {},
                      IClock* clock = nullptr);

  // By default the destination's folder is made owner-only (created so, or tightened): it is the
  // install's download folder. A tool downloading into a folder of the user's choice leaves its
  // mode alone.
  void LeaveFolderModeAlone() { private_folder_ = false; }

  // Content-Length of a HEAD answer with status 200; 0 when it cannot be learned. Reports
  // nothing and writes no log line.
  uint64_t GetRemoteFileSize(const std::string& url);

  // Ok when `destination` exists complete and verified against expected_sha256 (64 hex digits,
  // any letter case; anything else is refused before any request). cancel_flag is read before each
  // chunk is written; once set, the call ends with "Download cancelled." (kCancelled) and leaves
  // the part file for a later resume. A failure's message is the text logged and reported.
  Status DownloadFile(const std::string& url, const std::filesystem::path& destination,
                      const std::string& expected_sha256, const std::atomic<bool>& cancel_flag);

 private:
  // Logs the message, reports it to the observer and returns the error.
  Status Fail(Error error);

  IDownloadObserver* observer_;
  HttpOptions http_options_;
  IClock* clock_;
  bool private_folder_ = true;
};

}  // namespace quellix
