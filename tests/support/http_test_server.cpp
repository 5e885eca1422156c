#include "tests/support/http_test_server.h"

#ifdef _WIN32
// Winsock, and no TLS: the Windows build has no OpenSSL, so only plain HTTP is served there.
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <system_error>

namespace quellix::testing {
namespace {

// One megabyte per send when no rate limit is set; with a rate, HandleConnection derives a smaller
// chunk.
constexpr size_t kSendChunk = 1024 * 1024;

#ifdef _WIN32
// Socket handles fit an int (the kernel keeps handle values small), so one field type serves.
using ssize_t = long long;
using socklen_t = int;
using SSL = void;
// Winsock raises no SIGPIPE, so the flag has nothing to suppress there.
constexpr int MSG_NOSIGNAL = 0;
constexpr int SHUT_RDWR = SD_BOTH;
int close(int fd) { return closesocket(static_cast<SOCKET>(fd)); }
int poll(pollfd* entries, unsigned long count, int timeout_ms) {
  return WSAPoll(entries, count, timeout_ms);
}
int SeekBody(FILE* file, uint64_t offset) {
  return _fseeki64(file, static_cast<long long>(offset), SEEK_SET);
}
ssize_t SocketRecv(int fd, char* buffer, size_t size) {
  return recv(static_cast<SOCKET>(fd), buffer, static_cast<int>(size), 0);
}
ssize_t SocketSend(int fd, const char* data, size_t size) {
  // Winsock's send takes an int length, so one call sends at most 1 GiB; WriteAll loops for the
  // rest.
  return send(static_cast<SOCKET>(fd), data, static_cast<int>(std::min<size_t>(size, 1 << 30)), 0);
}
// Makes the EINTR retry loops run their body only once on Windows.
bool Interrupted() { return false; }
#else
int SeekBody(FILE* file, uint64_t offset) {
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
}
ssize_t SocketRecv(int fd, char* buffer, size_t size) { return recv(fd, buffer, size, 0); }
// MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a signal, on top of
// the SIGPIPE ignore in Start.
ssize_t SocketSend(int fd, const char* data, size_t size) {
  return send(fd, data, size, MSG_NOSIGNAL);
}
bool Interrupted() { return errno == EINTR; }
#endif

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Leading spaces and tabs go, and a trailing carriage return goes too: " bytes=5-\r" becomes
// "bytes=5-". An all-blank value gives "".
std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// "bytes=START-" or "bytes=START-END"; nullopt when malformed.
struct ByteRange {
  uint64_t start = 0;
  std::optional<uint64_t> end;
};
// "bytes=100-" gives start 100 with no end, and "bytes=100-199" gives end 199. A suffix form like
// "bytes=-500" is rejected because the dash is first. Digits that stoull cannot read throw and
// also give nullopt. Only the first dash splits, and an end below the start is not checked here.
std::optional<ByteRange> ParseRange(const std::string& value) {
  if (value.rfind("bytes=", 0) != 0) return std::nullopt;
  const std::string positions = value.substr(6);
  const size_t dash = positions.find('-');
  if (dash == std::string::npos || dash == 0) return std::nullopt;
  ByteRange range;
  try {
    range.start = std::stoull(positions.substr(0, dash));
    if (dash + 1 < positions.size()) range.end = std::stoull(positions.substr(dash + 1));
  } catch (...) {
    return std::nullopt;
  }
  return range;
}

#ifndef _WIN32
// ---- Test certificates -------------------------------------------------------------------

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The context names both issuer and subject, so values such as "hash" and "keyid:always" can be
// computed from the right certificates. Returns false when OpenSSL rejects the value text.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) return false;
  const bool ok = X509_add_ext(cert, ext, -1) == 1;
  X509_EXTENSION_free(ext);
  return ok;
}

// Version value 2 means an X.509 v3 certificate. It is valid from an hour before now until seven
// days on. With no issuer the certificate signs itself: its own name becomes the issuer, and the
// caller passes its own key as issuer_key. Any failed step returns a null pointer.
CertPtr MakeCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                        long serial, bool is_ca) {
  CertPtr cert(X509_new(), X509_free);
  if (!cert) return cert;
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  if (is_ca) {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
         AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign") &&
         AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    ok = AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") &&
         AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
         AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0)
    return CertPtr(nullptr, X509_free);
  return cert;
}

// Only the CA is written, to ca_path_, for clients to trust; the server key and leaf stay in
// memory.
bool WritePem(const std::filesystem::path& path, X509* cert) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = PEM_write_X509(file, cert) == 1;
  std::fclose(file);
  return ok;
}
#endif

}  // namespace

ServedFile ServedFile::Bytes(std::string bytes) {
  ServedFile file;
  file.body = std::move(bytes);
  return file;
}

ServedFile ServedFile::FromDisk(std::filesystem::path path) {
  ServedFile file;
  file.body_file = std::move(path);
  return file;
}

ServedFile ServedFile::Redirect(std::string location) {
  ServedFile file;
  file.redirect_to = std::move(location);
  return file;
}

// Every modifier returns *this, so options chain, as in served.StallAfter(n) on a ServedFile.
ServedFile& ServedFile::Ranges(RangeMode mode) {
  range_mode = mode;
  return *this;
}

ServedFile& ServedFile::WithoutContentLength() {
  send_content_length = false;
  return *this;
}

ServedFile& ServedFile::CutAfter(uint64_t bytes) {
  cut_after_bytes = bytes;
  return *this;
}

ServedFile& ServedFile::StallAfter(uint64_t bytes) {
  stall_after_bytes = bytes;
  return *this;
}

ServedFile& ServedFile::Rate(uint64_t bytes) {
  bytes_per_second = bytes;
  return *this;
}

ServedFile& ServedFile::HeadStatus(int status) {
  head_status = status;
  return *this;
}

ServedFile& ServedFile::HeadLength(uint64_t length) {
  head_length = length;
  return *this;
}

// One accepted connection, plain or TLS.
struct HttpTestServer::Connection {
  int fd = -1;
  // Null means a plain connection; Read and WriteAll then use the socket directly.
  SSL* ssl = nullptr;

  // Frees only the TLS state; the socket is closed by HandleConnection's finish, under the lock.
  ~Connection() { Close(false); }

  // Ends TLS (with a close-notify unless the end is meant to be abrupt); the socket stays open.
  void Close([[maybe_unused]] bool abrupt) {
#ifndef _WIN32
    if (ssl == nullptr) return;
    if (!abrupt) SSL_shutdown(ssl);
    SSL_free(ssl);
    ssl = nullptr;
#endif
  }

  // Bytes read, 0 at end of stream or on error.
  ssize_t Read(char* buffer, size_t size) {
#ifndef _WIN32
    if (ssl != nullptr) {
      // Any non-positive SSL_read result becomes 0, so a TLS error looks the same as end of stream
      // to callers.
      const int n = SSL_read(ssl, buffer, static_cast<int>(size));
      return n > 0 ? n : 0;
    }
#endif
    ssize_t n;
    do {
      n = SocketRecv(fd, buffer, size);
    } while (n < 0 && Interrupted());
    return n > 0 ? n : 0;
  }

  bool WriteAll(const char* data, size_t size) {
    while (size > 0) {
      ssize_t n;
#ifndef _WIN32
      if (ssl != nullptr) {
        // On TLS the loop still advances by whatever SSL_write reports, and stops at the first
        // failure.
        n = SSL_write(ssl, data, static_cast<int>(size));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        continue;
      }
#endif
      n = SocketSend(fd, data, size);
      // A send interrupted by a signal is retried with the same data; any other error or zero ends
      // the write as failed.
      if (n < 0 && Interrupted()) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<size_t>(n);
    }
    return true;
  }
};

HttpTestServer::HttpTestServer(Scheme scheme) : scheme_(scheme) {}

// Stop runs first, so no connection thread can still use the TLS context when it is freed. The
// certificate folder is removed afterwards.
HttpTestServer::~HttpTestServer() {
  Stop();
#ifndef _WIN32
  if (tls_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
#endif
  if (!cert_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(cert_dir_, ec);
  }
}

bool HttpTestServer::SetUpTls() {
#ifdef _WIN32
  error_ = "HTTPS is not served in the Windows build (no OpenSSL there)";
  return false;
#else
  // mkdtemp replaces the XXXXXX in place, giving each server its own folder for the CA file.
  std::string pattern = (std::filesystem::temp_directory_path() / "quellix-ca-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot create a folder for the test CA";
    return false;
  }
  cert_dir_ = pattern;
  ca_path_ = cert_dir_ / "test-ca.pem";

  // Two separate P-256 keys: one signs as the CA, the other belongs to the server certificate.
  KeyPtr ca_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  KeyPtr server_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
  if (!ca_key || !server_key) {
    error_ = "cannot generate test keys";
    return false;
  }
  // The CA has serial 1 and signs itself; the leaf has serial 2 and is signed with the CA key.
  CertPtr ca = MakeCertificate(ca_key.get(), "Quellix Test CA", nullptr, ca_key.get(), 1, true);
  if (!ca) {
    error_ = "cannot make the test CA";
    return false;
  }
  CertPtr leaf = MakeCertificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), 2, false);
  if (!leaf || !WritePem(ca_path_, ca.get())) {
    error_ = "cannot make the server certificate";
    return false;
  }
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr || SSL_CTX_use_certificate(context, leaf.get()) != 1 ||
      SSL_CTX_use_PrivateKey(context, server_key.get()) != 1) {
    if (context != nullptr) SSL_CTX_free(context);
    error_ = "cannot set up the TLS context";
    return false;
  }
  // Kept untyped and cast back to SSL_CTX where used; a non-null context is what makes
  // HandleConnection do a TLS handshake.
  tls_context_ = context;
  return true;
#endif
}

bool HttpTestServer::Start() {
#ifdef _WIN32
  WSADATA winsock{};
  if (WSAStartup(MAKEWORD(2, 2), &winsock) != 0) {
    error_ = "WSAStartup failed";
    return false;
  }
  // TLS set-up comes before the socket, so a certificate failure leaves no listener to clean up.
  if (scheme_ == kHttps && !SetUpTls()) return false;
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  listen_fd_ = listener == INVALID_SOCKET ? -1 : static_cast<int>(listener);
#else
  // A client that hangs up mid-answer must not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  if (scheme_ == kHttps && !SetUpTls()) return false;

  // SOCK_CLOEXEC keeps the listening socket out of programs that tests fork and exec.
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
  if (listen_fd_ < 0) {
    error_ = "socket failed";
    return false;
  }
#ifndef _WIN32
  // (On Windows SO_REUSEADDR would let another socket steal the port; it is left off there.)
  int one = 1;
  // Lets the port be bound again while earlier connections linger in TIME_WAIT; a failure here is
  // ignored.
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
#endif
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel for any free port; getsockname reads back the one chosen, which Url
  // then uses.
  address.sin_port = 0;
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listen_fd_, 64) != 0) {
    error_ = "bind/listen failed";
    close(listen_fd_);
    listen_fd_ = -1;
    return false;
  }
  socklen_t length = sizeof(address);
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // The accept thread starts only after port_ is known and the listener is ready.
  accept_thread_ = std::thread([this] { AcceptLoop(); });
  return true;
}

void HttpTestServer::Stop() {
  // exchange makes Stop run once, so the destructor after an explicit Stop does nothing.
  if (stopping_.exchange(true)) return;
#ifdef _WIN32
  // Winsock's accept returns only when the listening socket is closed, not shut down.
  if (listen_fd_ >= 0) close(listen_fd_);
  if (accept_thread_.joinable()) accept_thread_.join();
#else
  // Shutting the listener down makes the blocked accept fail, so AcceptLoop returns. The
  // descriptor is closed only after the join, so its number cannot be reused while accept still
  // uses it.
  if (listen_fd_ >= 0) shutdown(listen_fd_, SHUT_RDWR);
  if (accept_thread_.joinable()) accept_thread_.join();
#endif
#ifndef _WIN32
  if (listen_fd_ >= 0) close(listen_fd_);
#endif
  listen_fd_ = -1;
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shutting connections down wakes reads and stalled bodies; each connection thread then closes
    // its own descriptor in finish.
    for (int fd : open_fds_) shutdown(fd, SHUT_RDWR);
    // Threads are joined outside the lock, because each thread's finish takes mutex_ and joining
    // under it would deadlock.
    threads.swap(connection_threads_);
  }
  for (auto& t : threads) t.join();
}

// Meaningful only after a successful Start; before that port_ is whatever it was initialised to.
std::string HttpTestServer::Url(const std::string& path) const {
  return std::string(scheme_ == kHttps ? "https" : "http") +
         "://127.0.0.1:" + std::to_string(port_) + path;
}

// A later Serve on the same path replaces the entry. Connections already answering keep the copy
// they took.
void HttpTestServer::Serve(const std::string& path, ServedFile file) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[path] = std::move(file);
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
  std::unique_lock<std::mutex> lock(mutex_);
  // Waits up to five seconds for every connection to end, so records carry their final status and
  // byte count. After the timeout it returns whatever has been recorded so far.
  idle_.wait_for(lock, std::chrono::seconds(5), [this] { return open_fds_.empty(); });
  std::vector<RecordedRequest> requests;
  for (const auto& entry : requests_) requests.push_back(entry.second);
  return requests;
}

// Connections still running find no matching number afterwards, so their final figures are dropped
// rather than re-added.
void HttpTestServer::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void HttpTestServer::AcceptLoop() {
  while (!stopping_.load()) {
#ifdef _WIN32
    const SOCKET accepted = accept(static_cast<SOCKET>(listen_fd_), nullptr, nullptr);
    if (accepted == INVALID_SOCKET) {
      // A connection reset before it was accepted is skipped; any other failure ends the loop.
      if (WSAGetLastError() == WSAECONNRESET) continue;
      return;  // the listening socket was shut down
    }
    const int fd = static_cast<int>(accepted);
#else
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // Interrupted or aborted accepts are retried; any other error, including the one after
      // Stop's shutdown, ends the loop.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listening socket was shut down
    }
#endif
    // stopping_ is checked again under the lock, which Stop also takes to swap the thread list. A
    // connection accepted during shutdown is therefore closed, never left as a thread nobody
    // joins.
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_.load()) {
      close(fd);
      return;
    }
    open_fds_.push_back(fd);
    connection_threads_.emplace_back([this, fd] { HandleConnection(fd); });
  }
}

namespace {

// Reads the request head (up to the blank line); false when the client went away first.
template <typename ReadFn>
bool ReadRequestHead(ReadFn read, std::string& head) {
  // Reads until the blank line that ends the head. It gives up on end of stream or once more than
  // 64 KiB has piled up. Bytes after the head, such as a request body, are ignored.
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = read(buffer, sizeof(buffer));
    if (n <= 0 || head.size() > 64 * 1024) return false;
    head.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// Any status not listed, for example a custom head_status such as 500, gets the generic phrase
// "Status".
const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 206:
      return "Partial Content";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    default:
      return "Status";
  }
}

}  // namespace

void HttpTestServer::HandleConnection(int fd) {
  Connection connection;
  connection.fd = fd;
  // The descriptor is removed from open_fds_ under the lock before it is closed, so Stop never
  // shuts down a number that is already closed or reused. notify_all then wakes Requests.
  auto finish = [&](bool abrupt) {
    connection.Close(abrupt);
    std::lock_guard<std::mutex> lock(mutex_);
    open_fds_.erase(std::remove(open_fds_.begin(), open_fds_.end(), fd), open_fds_.end());
    close(fd);
    idle_.notify_all();
  };

#ifndef _WIN32
  if (tls_context_ != nullptr) {
    connection.ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
    SSL_set_fd(connection.ssl, fd);
    // A failed handshake ends the connection without a close-notify and records no request.
    if (SSL_accept(connection.ssl) != 1) {
      finish(true);
      return;
    }
  }
#endif

  std::string head;
  if (!ReadRequestHead([&](char* b, size_t n) { return connection.Read(b, n); }, head)) {
    finish(false);
    return;
  }

  RecordedRequest request;
  {
    // "GET /pkg.zip?v=1 HTTP/1.1" gives method GET and target /pkg.zip?v=1. Of the headers only
    // Range and User-Agent are kept, with names matched case-insensitively.
    const size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const size_t first_space = line.find(' ');
    const size_t second_space = line.find(' ', first_space + 1);
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    size_t pos = line_end + 2;
    while (pos < head.size()) {
      const size_t end = head.find("\r\n", pos);
      // Header parsing stops at the blank line or at a line with no terminator.
      if (end == std::string::npos || end == pos) break;
      const std::string header = head.substr(pos, end - pos);
      const size_t colon = header.find(':');
      if (colon != std::string::npos) {
        const std::string name = Lower(header.substr(0, colon));
        const std::string value = Trim(header.substr(colon + 1));
        if (name == "range") request.range = value;
        if (name == "user-agent") request.user_agent = value;
      }
      pos = end + 2;
    }
  }

  std::optional<ServedFile> served;
  uint64_t request_number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The number lets the record be found and updated later, even after earlier entries were
    // cleared.
    request_number = next_request_number_++;
    requests_.emplace_back(request_number, request);
    // The query string is ignored for lookup: /pkg.zip?v=1 serves what was registered for
    // /pkg.zip.
    const std::string path = request.target.substr(0, request.target.find('?'));
    auto it = files_.find(path);
    if (it != files_.end()) served = it->second;
  }

  const bool is_head = request.method == "HEAD";
  std::string headers;
  uint64_t body_start = 0;
  uint64_t body_length = 0;
  uint64_t total_size = 0;
  FILE* body_file = nullptr;

  auto status_line = [](int status) {
    return "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
  };

  // The checks go in order: unknown path 404, redirect 302, HEAD with an override status, then a
  // real body.
  if (!served) {
    request.status = 404;
    headers = status_line(404) + "Content-Length: 0\r\n";
  } else if (!served->redirect_to.empty()) {
    request.status = 302;
    headers = status_line(302) + "Location: " + served->redirect_to + "\r\nContent-Length: 0\r\n";
  } else if (is_head && served->head_status != 0) {
    request.status = served->head_status;
    headers = status_line(served->head_status) + "Content-Length: 0\r\n";
  } else {
    if (!served->body_file.empty()) {
#ifdef _WIN32
      body_file = _wfopen(served->body_file.c_str(), L"rb");
#else
      body_file = std::fopen(served->body_file.c_str(), "rb");
#endif
      std::error_code ec;
      total_size = std::filesystem::file_size(served->body_file, ec);
      // An unopenable file or an unknown size counts as zero bytes, giving a 200 with an empty
      // body, or a 416 for any range.
      if (body_file == nullptr || ec) total_size = 0;
    } else {
      total_size = served->body.size();
    }
    std::optional<ByteRange> range;
    if (!request.range.empty()) range = ParseRange(request.range);
    // kFromZero answers every range from byte 0: a request for "bytes=500-" gets a 206 for 0 to
    // the end.
    if (range && served->range_mode == RangeMode::kFromZero) {
      range->start = 0;
    }
    // kRefuse answers any well-formed range with 416; a malformed Range header leaves range empty
    // and gets the full 200.
    if (range && served->range_mode == RangeMode::kRefuse) {
      request.status = 416;
    } else if (range && (served->range_mode == RangeMode::kHonour ||
                         served->range_mode == RangeMode::kFromZero)) {
      // With 1000 bytes in total, "bytes=200-" gives last 999, length 800 and "200-999/1000".
      // "bytes=200-5000" is clipped to the same range, while "bytes=1000-" is a 416.
      if (range->start >= total_size) {
        request.status = 416;
      } else {
        const uint64_t last =
            std::min<uint64_t>(range->end.value_or(total_size - 1), total_size - 1);
        request.status = 206;
        body_start = range->start;
        body_length = last - range->start + 1;
        headers = status_line(206) + "Content-Range: bytes " + std::to_string(range->start) + "-" +
                  std::to_string(last) + "/" + std::to_string(total_size) + "\r\n";
      }
    } else {
      // The full body goes out for no range, a malformed one, or any other range mode.
      request.status = 200;
      body_length = total_size;
      headers = status_line(200);
    }
    if (request.status == 416) {
      body_length = 0;
      headers = status_line(416) + "Content-Range: bytes */" + std::to_string(total_size) +
                "\r\nContent-Length: 0\r\n";
    } else if (is_head && served->head_length) {
      headers += "Content-Length: " + std::to_string(*served->head_length) + "\r\n";
    } else if (served->send_content_length) {
      headers += "Content-Length: " + std::to_string(body_length) + "\r\n";
    }
    headers += "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\n";
  }
  // Every answer closes the connection, so each request has its own connection and thread.
  headers += "Connection: close\r\n\r\n";

  bool ok = connection.WriteAll(headers.data(), headers.size());
  uint64_t sent = 0;
  // HEAD and empty answers send only headers; 404, 302 and 416 have a zero body length.
  if (ok && served && !is_head && body_length > 0) {
    uint64_t limit = body_length;
    // The limit is the smallest of the body, the cut and the stall point. A 1,200,000-byte body
    // with StallAfter(300000) sends 300000 bytes, then goes silent.
    if (served->cut_after_bytes) limit = std::min(limit, *served->cut_after_bytes);
    if (served->stall_after_bytes) limit = std::min(limit, *served->stall_after_bytes);
    size_t chunk = kSendChunk;
    if (served->bytes_per_second > 0) {
      // Twenty chunks a second, each followed by a 50 ms sleep, come to about the set rate: 100000
      // bytes per second gives 5000-byte chunks. At least one byte is sent per chunk.
      chunk = static_cast<size_t>(std::max<uint64_t>(1, served->bytes_per_second / 20));
    }
    std::vector<char> buffer(chunk);
    // The file position matters only for the fread path. sendfile is given its own offset and
    // leaves the position alone.
    if (body_file != nullptr) SeekBody(body_file, body_start);
    while (ok && sent < limit && !stopping_.load()) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk, limit - sent));
#ifndef _WIN32
      // The kernel copy is used only for plain, unthrottled file bodies; TLS must encrypt in user
      // space, and a rate needs the sleep below.
      if (body_file != nullptr && connection.ssl == nullptr && served->bytes_per_second == 0) {
        // Plain file bodies go kernel to socket, so the server is never the bottleneck of a
        // throughput measurement.
        off_t offset = static_cast<off_t>(body_start + sent);
        const ssize_t written = sendfile(fd, fileno(body_file), &offset, n);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) sent += static_cast<uint64_t>(written);
        continue;
      }
#endif
      if (body_file != nullptr) {
        // A short read, for example from a file that shrank, ends the body quietly with what was
        // sent so far.
        if (std::fread(buffer.data(), 1, n, body_file) != n) break;
        ok = connection.WriteAll(buffer.data(), n);
      } else {
        // In-memory bodies are sent straight from the string, starting at the range's first byte.
        ok = connection.WriteAll(served->body.data() + body_start + sent, n);
      }
      if (ok) sent += n;
      if (served->bytes_per_second > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Only a connection whose stall point was reached goes silent; a cut, a failure or an ended
    // body falls through to finish.
    if (ok && served->stall_after_bytes && sent >= *served->stall_after_bytes) {
      // Silent until the client hangs up or the server stops.
      pollfd entry{};
      entry.fd = fd;
      entry.events = POLLIN;
      char sink[256];
      while (!stopping_.load()) {
        // Readable with no data means the client closed; any bytes it does send are read and
        // dropped.
        if (poll(&entry, 1, 20) > 0 && connection.Read(sink, sizeof(sink)) <= 0) break;
      }
    }
  }
  if (body_file != nullptr) std::fclose(body_file);
  // The byte count includes only body bytes that were written out, not headers.
  request.body_bytes_sent = sent;
  {
    // Fill in the answer's figures, unless the record was cleared meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    // Matched by number; if the list was cleared meanwhile, nothing matches and the figures are
    // dropped.
    for (auto& entry : requests_) {
      if (entry.first == request_number) entry.second = request;
    }
  }
  // A cut is abrupt: no TLS close-notify.
  finish(served && served->cut_after_bytes.has_value());
}

}  // namespace quellix::testing
