// WinInet backend of the HTTP seam: synchronous handles, one session per request.
#include <windows.h>
// windows.h first: wininet.h needs its types.
#include <wininet.h>

#include <algorithm>
#include <charconv>
#include <cwctype>
#include <string>
#include <vector>

#include "common/text/wide.h"
#include "launcher/update/http_client.h"

namespace quellix {
namespace {

// Sent as the User-Agent on every request, matching the libcurl backend.
constexpr wchar_t kUserAgent[] = L"QuellixLauncher";
// Room for 255 host characters and 1023 path characters plus the terminator: the same limits the
// libcurl backend checks by length, so a URL that is too long fails as kUrl on both platforms.
constexpr DWORD kHostChars = 256;
constexpr DWORD kPathChars = 1024;
// INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, and for HTTPS also INTERNET_FLAG_SECURE |
// INTERNET_FLAG_IGNORE_CERT_DATE_INVALID | INTERNET_FLAG_IGNORE_CERT_CN_INVALID.
constexpr DWORD kPlainOpenFlags = 0x84000000;
constexpr DWORD kSecureOpenFlags = 0x84803000;
// SECURITY_FLAG_IGNORE_REVOCATION | _IGNORE_UNKNOWN_CA | _IGNORE_CERT_CN_INVALID |
// _IGNORE_CERT_DATE_INVALID: a package's integrity rests on its SHA-256, not on the channel.
constexpr DWORD kSecureIgnoreFlags = 0x3180;
// Adds the Range header when absent and replaces it when present, so a request that is sent again
// carries a single Range.
constexpr DWORD kAddReplace = HTTP_ADDREQ_FLAG_ADD | HTTP_ADDREQ_FLAG_REPLACE;

// Move-only owner of one WinInet handle, closed when the owner goes. Move assignment is deleted,
// so a handle is only ever handed on by construction, as OpenHttpRequest does into WinInetRequest.
class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  ~InternetHandle() {
    if (handle_ != nullptr) InternetCloseHandle(handle_);
  }
  InternetHandle(InternetHandle&& other) noexcept : handle_(other.handle_) {
    other.handle_ = nullptr;
  }
  InternetHandle& operator=(InternetHandle&&) = delete;
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  HINTERNET get() const { return handle_; }

 private:
  HINTERNET handle_ = nullptr;
};

// A numeric header of the final answer, read as text (the numeric query form is 32-bit only).
std::optional<uint64_t> QueryNumber(HINTERNET request, DWORD what, DWORD buffer_bytes) {
  // The byte count is passed as the size, and one extra wchar_t is left for the terminator. For
  // example, 32 bytes gives 17 wchar_t, of which 16 hold text.
  std::vector<wchar_t> buffer(buffer_bytes / sizeof(wchar_t) + 1, L'\0');
  DWORD size = buffer_bytes;
  DWORD index = 0;
  if (!HttpQueryInfoW(request, what, buffer.data(), &size, &index)) return std::nullopt;
  // On success the size comes back in bytes without the terminator, hence the division.
  const std::string text = Utf8FromWide(std::wstring_view(buffer.data(), size / sizeof(wchar_t)));
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // No leading digit means no number. Parsing stops at the first non-digit, so "206" gives 206.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// First byte of "Content-Range: bytes FIRST-LAST/SIZE", when the answer has one.
std::optional<uint64_t> QueryContentRangeStart(HINTERNET request) {
  wchar_t buffer[256] = {};
  // 256 wchar_t minus one for the terminator, given in bytes: 510.
  DWORD size = sizeof buffer - sizeof(wchar_t);
  DWORD index = 0;
  if (!HttpQueryInfoW(request, HTTP_QUERY_CONTENT_RANGE, buffer, &size, &index))
    return std::nullopt;
  std::string value = Utf8FromWide(std::wstring_view(buffer, size / sizeof(wchar_t)));
  if (value.rfind("bytes ", 0) != 0) return std::nullopt;
  value.erase(0, 6);
  uint64_t start = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
  if (error == std::errc() && end != value.data() && end < value.data() + value.size() &&
      *end == '-') {
    return start;
  }
  return std::nullopt;
}

// Holds the three handles for the lifetime of one request. They are declared session, connection,
// request, so they close in the reverse order: the request first, the session last.
class WinInetRequest final : public IHttpRequest {
 public:
  WinInetRequest(InternetHandle session, InternetHandle connection, InternetHandle request,
                 bool is_head, size_t buffer_bytes)
      : session_(std::move(session)),
        connection_(std::move(connection)),
        request_(std::move(request)),
        is_head_(is_head),
        buffer_bytes_(buffer_bytes) {}

  HttpFailure Send(uint64_t range_from, IHttpResponseReceiver& receiver) override {
    HttpFailure failure;
    if (range_from != 0) {
      const std::wstring header = L"Range: bytes=" + std::to_wstring(range_from) + L"-\r\n";
      if (!HttpAddRequestHeadersW(request_.get(), header.c_str(), static_cast<DWORD>(-1),
                                  kAddReplace)) {
        // Checked before sending, so the failure is reported as the request step rather than the
        // send step.
        return {HttpStep::kRequest, GetLastError()};
      }
    }
    // Only a request that got no answer at all fails here; the status is checked next.
    if (!HttpSendRequestW(request_.get(), nullptr, 0, nullptr, 0)) {
      return {HttpStep::kSend, GetLastError()};
    }
    HttpResponseHead head;
    const std::optional<uint64_t> status = QueryNumber(request_.get(), HTTP_QUERY_STATUS_CODE, 32);
    // A reply without a readable status counts as no answer.
    if (!status) return {HttpStep::kSend, GetLastError()};
    head.status = static_cast<int>(*status);
    head.content_length = QueryNumber(request_.get(), HTTP_QUERY_CONTENT_LENGTH, 64);
    head.content_range_start = QueryContentRangeStart(request_.get());
    // A HEAD request, or a receiver that declines the head, ends here without reading any body.
    // The result stays kNone because an answer was read.
    if (!receiver.OnResponse(head) || is_head_) return failure;

    // A failed read ends the body like the end of the stream: the caller's size check decides.
    std::vector<char> buffer(buffer_bytes_);
    for (;;) {
      DWORD read = 0;
      if (!InternetReadFile(request_.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                            &read) ||
          read == 0) {
        break;
      }
      // A receiver that returns false stops the read at once. The request still reports success.
      if (!receiver.OnBody(buffer.data(), read)) break;
    }
    return failure;
  }

 private:
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_;
  bool is_head_;
  size_t buffer_bytes_;
};

}  // namespace

std::unique_ptr<IHttpRequest> OpenHttpRequest(const HttpOptions& options, const std::string& method,
                                              const std::string& url, HttpFailure& failure) {
  failure = HttpFailure{};
  // One session per request with direct access, so no proxy from the system settings is used.
  InternetHandle session(InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
  if (session.get() == nullptr) {
    failure = {HttpStep::kOpen, GetLastError()};
    return nullptr;
  }

  const std::wstring wide_url = WideFromUtf8(url);
  wchar_t host[kHostChars] = {};
  wchar_t path[kPathChars] = {};
  URL_COMPONENTSW parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = kHostChars;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = kPathChars;
  // The host and path are copied into the fixed buffers above. A part that does not fit makes the
  // crack fail as kUrl.
  if (!InternetCrackUrlW(wide_url.c_str(), 0, 0, &parts)) {
    failure = {HttpStep::kUrl, GetLastError()};
    return nullptr;
  }
  // Only web URLs: a page-supplied file:// or ftp:// address must never be fetched.
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    failure = {HttpStep::kConnect, ERROR_INTERNET_UNRECOGNIZED_SCHEME};
    return nullptr;
  }
  const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

  // The seam's time-outs: a dead server must not hold the update worker for ever.
  DWORD connect_ms = static_cast<DWORD>(options.connect_timeout.count() * 1000);
  DWORD stall_ms = static_cast<DWORD>(options.stall_timeout.count() * 1000);
  InternetSetOptionW(session.get(), INTERNET_OPTION_CONNECT_TIMEOUT, &connect_ms,
                     sizeof connect_ms);
  InternetSetOptionW(session.get(), INTERNET_OPTION_RECEIVE_TIMEOUT, &stall_ms, sizeof stall_ms);

  // The port comes from the cracked URL, so a URL without a port uses its scheme's default port.
  InternetHandle connection(InternetConnectW(session.get(), host, parts.nPort, nullptr, nullptr,
                                             INTERNET_SERVICE_HTTP, 0, 0));
  if (connection.get() == nullptr) {
    failure = {HttpStep::kConnect, GetLastError()};
    return nullptr;
  }
  const std::wstring verb = WideFromUtf8(method);
  InternetHandle request(HttpOpenRequestW(connection.get(), verb.c_str(), path, nullptr, nullptr,
                                          nullptr, secure ? kSecureOpenFlags : kPlainOpenFlags, 0));
  if (request.get() == nullptr) {
    failure = {HttpStep::kRequest, GetLastError()};
    return nullptr;
  }
  // Only HTTPS requests get security flags; a plain request is sent as it is.
  if (secure) {
    DWORD flags = kSecureIgnoreFlags;
    InternetSetOptionW(request.get(), INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
  }
  // The same 1 KiB to 10 MiB range the libcurl backend accepts, so one buffer_bytes value behaves
  // alike on both platforms.
  const size_t buffer_bytes = std::clamp<size_t>(options.buffer_bytes, 1024, 10 * 1024 * 1024);
  return std::make_unique<WinInetRequest>(std::move(session), std::move(connection),
                                          std::move(request), method == "HEAD", buffer_bytes);
}

}  // namespace quellix
