#include "launcher/update/downloader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "launcher/log/diagnostic_log.h"
#include "launcher/update/downloader_hash_queue.h"
#include "launcher/update/part_file.h"
#include "launcher/update/progress_meter.h"

namespace quellix {
namespace {

constexpr char kCancelledMessage[] = "Download cancelled.";
constexpr char kSizeMismatchMessage[] = "Download failed or incomplete. Size mismatch.";
constexpr char kOversizeMessage[] = "Download failed. Server sent more data than announced.";
constexpr char kChecksumMismatchMessage[] = "SHA256 verification failed. Package may be corrupted.";
constexpr char kChecksumMissingMessage[] =
    "SHA256 checksum missing or malformed. Package cannot be verified.";

// The receive buffers are gathered into whole-page writes of this size, each handed to the
// hashing thread whole. Measured on Linux: larger writes (64 KiB and up) cost up to twice the
// kernel time copying into the page cache, while these cost less than libcurl's odd-sized chunks.
constexpr size_t kWriteBytes = 32 * 1024;
// Hashing may run this many writes behind the network (2 MiB).
constexpr size_t kQueuedWrites = 64;
// Disk write-back of the part file is started every so many bytes, so the flush at the end finds
// little left to do.
constexpr uint64_t kWritebackBytes = 8 * 1024 * 1024;

std::string SetUpFailureText(const HttpFailure& failure) {
  const std::string code = std::to_string(failure.code);
  switch (failure.step) {
    case HttpStep::kOpen:
      return "InternetOpenW failed. Error: " + code;
    case HttpStep::kUrl:
      return "InternetCrackUrlW failed. Error: " + code;
    case HttpStep::kConnect:
      return "InternetConnectW failed. Error: " + code;
    case HttpStep::kRequest:
      return "HttpOpenRequestW failed. Error: " + code;
    case HttpStep::kSend:
    case HttpStep::kNone:
      break;
  }
  return "HttpSendRequestW failed. Error: " + code;
}

// Beside the part file: the digest of the package it belongs to. Full and delta packages share one
// package path, and appending one package's bytes to another's part would never verify.
std::filesystem::path PartOwnerPath(const std::filesystem::path& part_path) {
  std::filesystem::path owner = part_path;
  owner += ".sha256";
  return owner;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The recorded owner of the part file; empty when none was recorded.
std::string ReadPartOwner(const std::filesystem::path& part_path) {
  PartFile owner;
  int error_code = 0;
  std::string text(64, '\0');
  if (!owner.OpenExisting(PartOwnerPath(part_path), error_code)) return {};
  if (!owner.Read(text.data(), text.size(), error_code)) return {};
  return Lower(text);
}

bool WritePartOwner(const std::filesystem::path& part_path, const std::string& digest,
                    int& error_code) {
  PartFile owner;
  const std::string text = Lower(digest);
  return owner.Open(PartOwnerPath(part_path), /*append=*/false, error_code) &&
         owner.Write(text.data(), text.size(), error_code);
}

// Hashes the first `size` bytes of an existing part file and flushes it; false with the system's
// error number when it cannot be opened, read or flushed.
bool HashAndFlushPart(const std::filesystem::path& part_path, uint64_t size, std::string& computed,
                      int& error_code) {
  PartFile part;
  Sha256Digest digest;
  if (!part.OpenExisting(part_path, error_code) || !part.HashPrefix(size, digest, error_code) ||
      !part.Flush(error_code)) {
    return false;
  }
  computed = FinishSha256Hex(digest);
  return true;
}

Error SetUpFailure(const HttpFailure& failure) {
  return MakeError(ErrorCategory::kNetwork, SetUpFailureText(failure), failure.code);
}

Error PartFileOpenError(int error_code) {
  return SystemError(
      error_code, "CreateFileW failed for output part file. Error: " + std::to_string(error_code));
}

Error PartFileWriteError(int error_code) {
  return SystemError(error_code,
                     "WriteFile failed for output part file. Error: " + std::to_string(error_code));
}

// Size of the part file, 0 when there is none or it cannot be read.
bool LocalPartSize(const std::filesystem::path& part_path, uint64_t& size) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(part_path, ec))) {
    return false;
  }
  size = std::filesystem::file_size(part_path, ec);
  return !ec;
}

// Remembers the answer of a HEAD request.
class HeadReceiver : public IHttpResponseReceiver {
 public:
  bool OnResponse(const HttpResponseHead& head) override {
    if (head.status == 200) size = head.content_length.value_or(0);
    return false;
  }
  bool OnBody(const char*, size_t) override { return false; }
  uint64_t size = 0;
};

// Streams the body of a GET answer into the part file, hashing the file's bytes as they are
// written (after the bytes already there on a resume), so the check needs no second read. The
// hashing runs on a thread of its own, fed with the buffers just written.
class PartFileReceiver : public IHttpResponseReceiver {
 public:
  PartFileReceiver(const std::filesystem::path& part_path, uint64_t offset, uint64_t remote_size,
                   const std::atomic<bool>& cancel_flag, IClock& clock, IDownloadObserver* observer)
      : part_path_(part_path),
        offset_(offset),
        remote_size_(remote_size),
        cancel_flag_(cancel_flag),
        clock_(clock),
        observer_(observer) {}

  enum class Outcome {
    kReading,
    kBadStatus,
    kWrongRange,
    kOpenFailed,
    kWriteFailed,
    kOversize,
    kCancelled,
    kEnded
  };

  bool OnResponse(const HttpResponseHead& head) override {
    const int status = head.status;
    status_ = status;
    LogDownloader("HTTP Response status code: " + std::to_string(status));
    if (status == 200) {
      offset_ = 0;  // the whole file comes, also from a server that ignored the Range header
    } else if (status != 206) {
      outcome_ = Outcome::kBadStatus;
      return false;
    } else if (head.content_range_start && *head.content_range_start != offset_) {
      // Appending bytes from another position would corrupt the file.
      range_start_ = *head.content_range_start;
      outcome_ = Outcome::kWrongRange;
      return false;
    }
    // Nothing past the announced end is written: the answer's own length, or else the size the
    // HEAD request announced. A server that keeps sending must not fill the disk, and an answer
    // cut short must count as incomplete.
    if (head.content_length) {
      total_ = *head.content_length + offset_;
      limit_ = total_;
    } else if (remote_size_ != 0) {
      total_ = remote_size_;
      limit_ = remote_size_;
    }
    // The hashing thread also starts the disk write of what it has hashed (it was written before
    // it was queued), so the receiving thread never waits for the disk and the flush at the end
    // finds little left.
    hash_queue_.emplace(digest_, kWriteBytes, kQueuedWrites,
                        [this, hashed = offset_, writeback_from = offset_](size_t size) mutable {
                          hashed += size;
                          if (hashed - writeback_from >= kWritebackBytes) {
                            file_.StartWriteback(writeback_from, hashed - writeback_from);
                            writeback_from = hashed;
                          }
                        });
    int error_code = 0;
    if (!file_.Open(part_path_, /*append=*/status == 206, error_code)) {
      error_code_ = error_code;
      outcome_ = Outcome::kOpenFailed;
      return false;
    }
    if (status == 206 && !file_.HashPrefix(offset_, digest_, error_code)) {
      error_code_ = error_code;
      outcome_ = Outcome::kOpenFailed;
      return false;
    }
    meter_.emplace(clock_.NowMs(), offset_, total_);
    LogDownloader("Starting reading stream from socket...");
    return true;
  }

  bool OnBody(const char* data, size_t size) override {
    // Checked before every write, so the part file only ever holds whole chunks.
    if (cancel_flag_.load()) {
      outcome_ = Outcome::kCancelled;
      return false;
    }
    bool oversize = false;
    if (limit_ && meter_->downloaded() + size > *limit_) {
      size = static_cast<size_t>(*limit_ - std::min(*limit_, meter_->downloaded()));
      oversize = true;
    }
    if (!Gather(data, size)) return false;
    if (oversize) {
      meter_->OnChunk(clock_.NowMs(), size);
      outcome_ = Outcome::kOversize;
      return false;
    }
    if (auto report = meter_->OnChunk(clock_.NowMs(), size); report && observer_ != nullptr) {
      observer_->OnDownloadProgress(report->downloaded_bytes, report->total_bytes,
                                    report->speed_mbps, report->remaining_seconds);
    }
    return true;
  }

  // Writes what is still gathered, completes the digest, then flushes and closes the part file;
  // false with the system's error number when the flush failed.
  bool FlushAndClose(int& error_code) {
    if (pending_ != nullptr) {
      if (outcome_ == Outcome::kReading || outcome_ == Outcome::kEnded ||
          outcome_ == Outcome::kOversize || outcome_ == Outcome::kCancelled) {
        // Already received: written, so a later resume need not fetch it again. A cancel stays
        // a cancel even when this last write fails.
        const Outcome before = outcome_;
        if (!WritePending() && before == Outcome::kCancelled) outcome_ = before;
      } else {
        hash_queue_->GiveBack(pending_);
        pending_ = nullptr;
      }
    }
    if (hash_queue_) hash_queue_->Finish();
    const bool flushed = file_.Flush(error_code);
    file_.Close();
    return flushed;
  }
  std::string Digest() { return FinishSha256Hex(digest_); }
  Outcome outcome() const { return outcome_; }
  int status() const { return status_; }
  int error_code() const { return error_code_; }
  uint64_t offset() const { return offset_; }
  uint64_t range_start() const { return range_start_; }
  uint64_t total() const { return total_; }
  uint64_t downloaded() const { return meter_ ? meter_->downloaded() : offset_; }

 private:
  // Copies received bytes into the buffer being gathered, writing each buffer that fills up.
  bool Gather(const char* data, size_t size) {
    while (size > 0) {
      if (pending_ == nullptr) pending_ = hash_queue_->TakeBuffer();
      const size_t room = hash_queue_->buffer_bytes() - pending_size_;
      const size_t take = std::min(room, size);
      std::memcpy(pending_ + pending_size_, data, take);
      pending_size_ += take;
      data += take;
      size -= take;
      if (pending_size_ == hash_queue_->buffer_bytes() && !WritePending()) return false;
    }
    return true;
  }

  // Writes the gathered buffer to the part file and queues it for hashing.
  bool WritePending() {
    char* buffer = std::exchange(pending_, nullptr);
    const size_t size = std::exchange(pending_size_, 0);
    int error_code = 0;
    if (!file_.Write(buffer, size, error_code)) {
      // A short part file would pass the size check by count alone; stop here instead.
      hash_queue_->GiveBack(buffer);
      error_code_ = error_code;
      outcome_ = Outcome::kWriteFailed;
      return false;
    }
    hash_queue_->Queue(buffer, size);
    return true;
  }

  const std::filesystem::path& part_path_;
  uint64_t offset_;
  uint64_t remote_size_;
  const std::atomic<bool>& cancel_flag_;
  IClock& clock_;
  IDownloadObserver* observer_;
  PartFile file_;
  Sha256Digest digest_;
  // Declared after what its thread uses, so it is ended first.
  std::optional<HashQueue> hash_queue_;
  char* pending_ = nullptr;
  size_t pending_size_ = 0;
  std::optional<ProgressMeter> meter_;
  std::optional<uint64_t> limit_;
  Outcome outcome_ = Outcome::kReading;
  int status_ = 0;
  int error_code_ = 0;
  uint64_t range_start_ = 0;
  uint64_t total_ = 0;
};

}  // namespace

bool IsSha256Hex(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) != 0;
         });
}

Downloader::Downloader(IDownloadObserver* observer, HttpOptions http_options, IClock* clock)
    : observer_(observer),
      http_options_(std::move(http_options)),
      clock_(clock != nullptr ? clock : &SystemClock()) {}

Status Downloader::Fail(Error error) {
  LogDownloader(error.message);
  if (observer_ != nullptr) observer_->OnDownloadError(error.message);
  return error;
}

uint64_t Downloader::GetRemoteFileSize(const std::string& url) {
  HttpFailure failure;
  auto request = OpenHttpRequest(http_options_, "HEAD", url, failure);
  if (!request) return 0;
  HeadReceiver receiver;
  if (request->Send(0, receiver).failed()) return 0;
  return receiver.size;
}

Status Downloader::DownloadFile(const std::string& url, const std::filesystem::path& destination,
                                const std::string& expected_sha256,
                                const std::atomic<bool>& cancel_flag) {
  const std::string destination_text = PathToUtf8(destination);
  LogDownloader("Starting download from: " + url + " to: " + destination_text);
  // Whatever is downloaded here is installed or run afterwards: without a digest to hold it to,
  // nothing is fetched at all.
  if (!IsSha256Hex(expected_sha256)) {
    return Fail(MakeError(ErrorCategory::kInvalidInput, kChecksumMissingMessage));
  }
  std::filesystem::path part_path = destination;
  part_path += kPartFileSuffix;
  const std::filesystem::path folder =
      part_path.has_parent_path() ? part_path.parent_path() : std::filesystem::path(".");
  int folder_error = 0;
  if (private_folder_ && !PreparePrivateFolder(folder, folder_error)) {
    LogDownloader("Download folder cannot be made private to this user: " + PathToUtf8(folder));
    return Fail(PartFileOpenError(folder_error));
  }

  uint64_t local_size = 0;
  if (LocalPartSize(part_path, local_size)) {
    LogDownloader("Found existing part file. Size: " + std::to_string(local_size) + " bytes.");
    const std::string owner = ReadPartOwner(part_path);
    if (!owner.empty() && owner != Lower(expected_sha256)) {
      LogDownloader(
          "Local part file belongs to another package. Deleting local part file and starting "
          "clean.");
      std::error_code ec;
      std::filesystem::remove(part_path, ec);
      local_size = 0;
    }
  }
  const uint64_t remote_size = GetRemoteFileSize(url);
  LogDownloader("Remote file size: " + std::to_string(remote_size) + " bytes.");

  uint64_t total = 0;
  uint64_t downloaded = 0;
  std::string computed;
  bool already_complete = false;
  if (remote_size != 0 && local_size == remote_size) {
    LogDownloader("Local part file is already fully downloaded. Skipping download step.");
    total = remote_size;
    downloaded = local_size;
    already_complete = true;
  } else if (remote_size != 0 && local_size > remote_size) {
    LogDownloader(
        "Local part file is larger than remote file. Deleting local part file and starting "
        "clean.");
    std::error_code ec;
    std::filesystem::remove(part_path, ec);
    local_size = 0;
  }

  if (already_complete) {
    // Written by an earlier call, perhaps of an earlier process: hashed and flushed here.
    int error_code = 0;
    if (!HashAndFlushPart(part_path, local_size, computed, error_code)) {
      return Fail(PartFileOpenError(error_code));
    }
  } else {
    int owner_error = 0;
    if (!WritePartOwner(part_path, expected_sha256, owner_error)) {
      return Fail(PartFileOpenError(owner_error));
    }
    HttpFailure failure;
    auto request = OpenHttpRequest(http_options_, "GET", url, failure);
    if (!request) return Fail(SetUpFailure(failure));
    if (local_size != 0) {
      LogDownloader("Added Range header: Range: bytes=" + std::to_string(local_size) + "-\r\n");
    }
    PartFileReceiver receiver(part_path, local_size, remote_size, cancel_flag, *clock_, observer_);
    failure = request->Send(local_size, receiver);
    int flush_error = 0;
    const bool flushed = receiver.FlushAndClose(flush_error);
    request.reset();
    if (failure.failed()) return Fail(SetUpFailure(failure));
    // Without a size from HEAD, a range the server finds past the end may mean the part holds
    // the whole package (a power loss can keep it and lose its move into place). It is checked
    // like a finished one: it verifies, or it is deleted and the next attempt starts clean.
    const bool maybe_whole = receiver.outcome() == PartFileReceiver::Outcome::kBadStatus &&
                             receiver.status() == 416 && remote_size == 0 && local_size != 0;
    switch (maybe_whole ? PartFileReceiver::Outcome::kEnded : receiver.outcome()) {
      case PartFileReceiver::Outcome::kBadStatus:
        return Fail(MakeError(ErrorCategory::kHttp,
                              "HTTP request error status: " + std::to_string(receiver.status()),
                              receiver.status()));
      case PartFileReceiver::Outcome::kWrongRange: {
        // The part file cannot be continued from what this server sends, and keeping it would
        // make every later attempt fail the same way: the next one starts from byte 0.
        std::error_code remove_error;
        std::filesystem::remove(part_path, remove_error);
        return Fail(MakeError(ErrorCategory::kHttp,
                              "HTTP partial content starts at byte " +
                                  std::to_string(receiver.range_start()) + " instead of " +
                                  std::to_string(receiver.offset()) + ".",
                              receiver.status()));
      }
      case PartFileReceiver::Outcome::kOpenFailed:
        if (receiver.error_code() == ELOOP) {
          LogDownloader("Part file is a symbolic link; refusing to write through it.");
        }
        return Fail(PartFileOpenError(receiver.error_code()));
      case PartFileReceiver::Outcome::kWriteFailed:
        return Fail(PartFileWriteError(receiver.error_code()));
      case PartFileReceiver::Outcome::kOversize:
        LogDownloader("Stopped at the announced end, byte " +
                      std::to_string(receiver.downloaded()) + ".");
        return Fail(MakeError(ErrorCategory::kVerification, kOversizeMessage));
      case PartFileReceiver::Outcome::kCancelled:
        LogDownloader("Download cancelled by user.");
        if (observer_ != nullptr) observer_->OnDownloadError(kCancelledMessage);
        return MakeError(ErrorCategory::kCancelled, kCancelledMessage);
      case PartFileReceiver::Outcome::kReading:
      case PartFileReceiver::Outcome::kEnded:
        break;
    }
    if (maybe_whole) {
      LogDownloader("Range starts past the end; checking the part file as the whole package.");
      int error_code = 0;
      if (!HashAndFlushPart(part_path, local_size, computed, error_code)) {
        return Fail(PartFileOpenError(error_code));
      }
      total = local_size;
      downloaded = local_size;
    } else {
      total = receiver.total();
      downloaded = receiver.downloaded();
      LogDownloader("Reading stream completed. Total downloaded: " + std::to_string(downloaded) +
                    " bytes.");
      if (total != 0 && downloaded >= total && !flushed) {
        return Fail(PartFileWriteError(flush_error));
      }
      computed = receiver.Digest();
    }
  }

  if (total == 0 || downloaded < total) {
    return Fail(MakeError(ErrorCategory::kVerification, kSizeMismatchMessage));
  }

  std::error_code ec;
  std::filesystem::rename(part_path, destination, ec);
  if (ec)
    return Fail(
        SystemError(ec.value(), "MoveFileExW failed. Error: " + std::to_string(ec.value())));
  std::filesystem::remove(PartOwnerPath(part_path), ec);
  LogDownloader("Download completed and renamed to destination: " + destination_text);

  LogDownloader("Verifying SHA256 checksum...");
  LogDownloader("Expected: " + expected_sha256 + ", Computed: " + computed);
  if (DigestsEqualIgnoringCase(expected_sha256, computed)) {
    LogDownloader("SHA256 integrity check passed successfully.");
    return Status::Ok();
  }
  std::filesystem::remove(destination, ec);
  return Fail(MakeError(ErrorCategory::kVerification, kChecksumMismatchMessage));
}

}  // namespace quellix
