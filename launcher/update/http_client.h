// Platform seam: one HTTP or HTTPS request (HEAD or GET, optionally ranged) whose answer is
// streamed to a receiver (libcurl on Linux, WinInet on Windows). Redirects are followed, and only
// to http and https; a request that starts on https is redirected only to https. Certificates are
// checked against the system's trust store. No proxy.
//
// Setting up and sending are two steps so that the caller can tell which one failed: the steps
// map onto the failure messages the launcher reports ("InternetOpenW failed", ...).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace quellix {

struct HttpOptions {
  // Longest wait for a connection to be made.
  std::chrono::seconds connect_timeout{30};
  // A transfer that receives no byte for this long is ended, like a dropped connection (a stalled
  // server must not hold the update worker for ever). Checked about once a second while idle, so
  // a stall ends within a second of this limit.
  std::chrono::milliseconds stall_timeout{60000};
  // Trust only the CA certificates in this PEM file instead of the system's store (tests).
  std::filesystem::path ca_file;
  // Receive buffer: the largest chunk handed to the receiver at once.
  size_t buffer_bytes = 128 * 1024;
};

// Which step failed. kConnect also covers a URL whose scheme, or a redirect's, is neither http
// nor https.
enum class HttpStep { kNone, kOpen, kUrl, kConnect, kRequest, kSend };

struct HttpFailure {
  HttpStep step = HttpStep::kNone;
  uint32_t code = 0;  // the backend's own error number
  bool failed() const { return step != HttpStep::kNone; }
};

// The head of the final answer (after redirects).
struct HttpResponseHead {
  int status = 0;
  std::optional<uint64_t> content_length;
  // First byte position of a "Content-Range: bytes FIRST-LAST/SIZE" header, when there is one.
  std::optional<uint64_t> content_range_start;
};

class IHttpResponseReceiver {
 public:
  virtual ~IHttpResponseReceiver() = default;
  // Called once, before any body bytes. Returning false ends the transfer without reading the
  // body.
  virtual bool OnResponse(const HttpResponseHead& head) = 0;
  // The next chunk of the body. Returning false ends the transfer.
  virtual bool OnBody(const char* data, size_t size) = 0;
};

class IHttpRequest {
 public:
  virtual ~IHttpRequest() = default;
  // Sends the request, with "Range: bytes=FROM-" when range_from is not 0, and streams the answer
  // to the receiver. Fails (kSend) only when no answer arrived: no connection, name resolution,
  // TLS, time-out. An answer cut short (connection lost, stall, receiver stop) just ends the body.
  virtual HttpFailure Send(uint64_t range_from, IHttpResponseReceiver& receiver) = 0;
};

// Prepares a request with method "GET" or "HEAD". nullptr with `failure` set when the URL is not
// usable or the backend cannot start.
std::unique_ptr<IHttpRequest> OpenHttpRequest(const HttpOptions& options, const std::string& method,
                                              const std::string& url, HttpFailure& failure);

}  // namespace quellix
