// libcurl backend of the HTTP seam.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <mutex>
#include <string_view>

#include "launcher/update/http_client.h"

namespace quellix {
namespace {

// WinInet's URL limits, kept so a URL behaves the same on both platforms.
constexpr size_t kMaxHostChars = 255;
constexpr size_t kMaxPathChars = 1023;
constexpr long kMaxRedirects = 10;
constexpr char kUserAgent[] = "QuellixLauncher";
// libcurl's accepted receive-buffer range (CURLOPT_BUFFERSIZE).
constexpr size_t kMinBufferBytes = 1024;
constexpr size_t kMaxBufferBytes = 10 * 1024 * 1024;

bool InitCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result == CURLE_OK;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Returns the part, or empty when the URL has none.
std::string UrlPart(CURLU* url, CURLUPart part) {
  char* value = nullptr;
  if (curl_url_get(url, part, &value, 0) != CURLUE_OK || value == nullptr) return "";
  std::string text(value);
  curl_free(value);
  return text;
}

class CurlRequest : public IHttpRequest {
 public:
  CurlRequest(CURL* curl, bool is_head, std::chrono::milliseconds stall_timeout)
      : curl_(curl), is_head_(is_head), stall_timeout_(stall_timeout) {}
  ~CurlRequest() override {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    curl_easy_cleanup(curl_);
  }

  HttpFailure Send(uint64_t range_from, IHttpResponseReceiver& receiver) override {
    HttpFailure failure;
    if (range_from != 0) {
      const std::string range = "Range: bytes=" + std::to_string(range_from) + "-";
      headers_ = curl_slist_append(headers_, range.c_str());
      if (headers_ == nullptr ||
          curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_) != CURLE_OK) {
        failure.step = HttpStep::kRequest;
        failure.code = CURLE_OUT_OF_MEMORY;
        return failure;
      }
    }
    receiver_ = &receiver;
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CurlRequest::WriteThunk);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &CurlRequest::HeaderThunk);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &CurlRequest::ProgressThunk);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    last_arrival_ = std::chrono::steady_clock::now();
    CURLcode result = curl_easy_perform(curl_);
    // Our stall limit ended it: reported like libcurl's own time-outs.
    if (result == CURLE_ABORTED_BY_CALLBACK && stalled_) result = CURLE_OPERATION_TIMEDOUT;
    if (response_delivered_) return failure;  // whatever ended the body, the answer was read

    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (result == CURLE_UNSUPPORTED_PROTOCOL) {
      failure.step = HttpStep::kConnect;  // a redirect to a scheme we do not speak
      failure.code = result;
      return failure;
    }
    // An answer without body bytes (HEAD, 416, an empty file, or a connection lost right after
    // the head) still has a status. A pending redirect that could not be followed has none.
    const bool has_answer = status != 0 && !(status >= 300 && status < 400 && result != CURLE_OK);
    if (!has_answer) {
      failure.step = HttpStep::kSend;
      failure.code = result != CURLE_OK ? result : CURLE_GOT_NOTHING;
      return failure;
    }
    DeliverResponse();
    return failure;
  }

 private:
  void DeliverResponse() {
    response_delivered_ = true;
    HttpResponseHead head;
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    curl_off_t length = -1;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) head.content_length = static_cast<uint64_t>(length);
    head.content_range_start = content_range_start_;
    keep_reading_ = receiver_->OnResponse(head);
  }

  static size_t HeaderThunk(char* data, size_t size, size_t count, void* self) {
    static_cast<CurlRequest*>(self)->OnHeaderLine(std::string_view(data, size * count));
    return size * count;
  }

  // Sees the header lines of every answer, redirects included; only the last answer's count.
  void OnHeaderLine(std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) {
      content_range_start_.reset();
      return;
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos ||
        Lower(std::string(line.substr(0, colon))) != "content-range") {
      return;
    }
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    if (value.rfind("bytes ", 0) != 0) return;
    value.remove_prefix(6);
    uint64_t start = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), start);
    if (error == std::errc() && end != value.data() && end < value.data() + value.size() &&
        *end == '-') {
      content_range_start_ = start;
    }
  }

  static int ProgressThunk(void* self, curl_off_t, curl_off_t now, curl_off_t, curl_off_t) {
    return static_cast<CurlRequest*>(self)->OnProgress(now) ? 0 : 1;
  }

  // False ends the transfer: nothing arrived for longer than the stall limit.
  bool OnProgress(curl_off_t received) {
    const auto now = std::chrono::steady_clock::now();
    if (received != last_received_) {
      last_received_ = received;
      last_arrival_ = now;
      return true;
    }
    if (now - last_arrival_ < stall_timeout_) return true;
    stalled_ = true;
    return false;
  }

  static size_t WriteThunk(char* data, size_t size, size_t count, void* self) {
    return static_cast<CurlRequest*>(self)->OnWrite(data, size * count);
  }

  size_t OnWrite(const char* data, size_t size) {
    // The first body bytes come after the final answer's head: its status is known now.
    if (!response_delivered_) DeliverResponse();
    if (!keep_reading_ || is_head_) return 0;
    if (!receiver_->OnBody(data, size)) {
      keep_reading_ = false;
      return 0;  // makes curl stop the transfer
    }
    return size;
  }

  CURL* curl_;
  bool is_head_;
  std::chrono::milliseconds stall_timeout_;
  std::chrono::steady_clock::time_point last_arrival_;
  curl_off_t last_received_ = 0;
  bool stalled_ = false;
  curl_slist* headers_ = nullptr;
  IHttpResponseReceiver* receiver_ = nullptr;
  bool response_delivered_ = false;
  bool keep_reading_ = true;
  std::optional<uint64_t> content_range_start_;
};

}  // namespace

std::unique_ptr<IHttpRequest> OpenHttpRequest(const HttpOptions& options, const std::string& method,
                                              const std::string& url, HttpFailure& failure) {
  failure = HttpFailure{};
  if (!InitCurlOnce()) {
    failure = {HttpStep::kOpen, CURLE_FAILED_INIT};
    return nullptr;
  }

  // Take the URL apart first, the way the launcher's Windows build does, so limits and schemes
  // are checked before anything goes on the network.
  CURLU* parsed = curl_url();
  if (parsed == nullptr) {
    failure = {HttpStep::kOpen, CURLE_OUT_OF_MEMORY};
    return nullptr;
  }
  const CURLUcode parse_result = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0);
  if (parse_result != CURLUE_OK) {
    curl_url_cleanup(parsed);
    failure = {HttpStep::kUrl, static_cast<uint32_t>(parse_result)};
    return nullptr;
  }
  const std::string scheme = Lower(UrlPart(parsed, CURLUPART_SCHEME));
  const std::string host = UrlPart(parsed, CURLUPART_HOST);
  const std::string path = UrlPart(parsed, CURLUPART_PATH) + UrlPart(parsed, CURLUPART_QUERY);
  curl_url_cleanup(parsed);
  if (host.size() > kMaxHostChars || path.size() > kMaxPathChars) {
    failure = {HttpStep::kUrl, CURLUE_MALFORMED_INPUT};
    return nullptr;
  }
  if (scheme != "http" && scheme != "https") {
    // Only web URLs: a page-supplied file:// or ftp:// address must never be fetched.
    failure = {HttpStep::kConnect, CURLE_UNSUPPORTED_PROTOCOL};
    return nullptr;
  }

  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    failure = {HttpStep::kOpen, CURLE_FAILED_INIT};
    return nullptr;
  }
  const bool is_head = method == "HEAD";
  auto request = std::make_unique<CurlRequest>(curl, is_head, options.stall_timeout);
  const long buffer_bytes =
      static_cast<long>(std::clamp<size_t>(options.buffer_bytes, kMinBufferBytes, kMaxBufferBytes));
  CURLcode rc = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) rc = curl_easy_setopt(curl, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves TLS once a request started on it: the package would travel in the
  // clear and could be swapped on the way.
  set(CURLOPT_REDIR_PROTOCOLS_STR, scheme == "https" ? "https" : "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_USERAGENT, kUserAgent);
  set(CURLOPT_PROXY, "");  // direct access, whatever the environment says
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count() * 1000));
  set(CURLOPT_BUFFERSIZE, buffer_bytes);
  if (!options.ca_file.empty()) set(CURLOPT_CAINFO, options.ca_file.c_str());
  if (is_head) set(CURLOPT_NOBODY, 1L);
  if (rc != CURLE_OK) {
    failure = {HttpStep::kRequest, static_cast<uint32_t>(rc)};
    return nullptr;
  }
  return request;
}

}  // namespace quellix
