// An HTTP(S) server on a loopback port, in the test's own process, for download tests with real
// sockets. Each path is given a body and a behaviour: honour Range (206), ignore it (200), refuse
// it (416), leave out Content-Length, cut the connection after some bytes, send slowly, stall,
// redirect, or fail HEAD. Every request is recorded so a test can check what travelled.
//
//   HttpTestServer server;                       // or HttpTestServer(HttpTestServer::kHttps)
//   ASSERT_TRUE(server.Start()) << server.error();
//   server.Serve("/pkg.zip", {.body = bytes});
//   Download(server.Url("/pkg.zip"));
//   EXPECT_EQ(server.Requests().back().range, "bytes=100-");
//
// HTTPS uses a certificate for 127.0.0.1 and localhost signed by a CA made when the server starts;
// CaCertificatePath() is that CA as a PEM file, for clients that should trust it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quellix::testing {

enum class RangeMode {
  kHonour,    // 206 with Content-Range; 416 when the start lies at or past the end
  kIgnore,    // always the whole body with 200
  kRefuse,    // 416 to every ranged request
  kFromZero,  // a broken server: 206 from byte 0 whatever range was asked for
};

struct ServedFile {
  // The body, or a file streamed from disk when body_file is set (for large bodies).
  std::string body;
  std::filesystem::path body_file;
  RangeMode range_mode = RangeMode::kHonour;
  bool send_content_length = true;
  // Closes the connection after this many body bytes of one answer (the header still announces
  // the full length).
  std::optional<uint64_t> cut_after_bytes;
  // Stops sending after this many body bytes and keeps the connection open, silent, until the
  // client goes away or the server stops.
  std::optional<uint64_t> stall_after_bytes;
  // Paces the body at about this rate; 0 sends as fast as the socket takes it.
  uint64_t bytes_per_second = 0;
  // Answers HEAD with this status and no length (0: a normal HEAD answer).
  int head_status = 0;
  // Answers every request with 302 to this location (absolute URL or path).
  std::string redirect_to;
  // HEAD answers announce this Content-Length, whatever the GET then sends.
  std::optional<uint64_t> head_length;

  // Chainable set-up: Serve("/a", ServedFile::Bytes(data).CutAfter(1000)).
  static ServedFile Bytes(std::string bytes);
  static ServedFile FromDisk(std::filesystem::path file);
  static ServedFile Redirect(std::string location);
  ServedFile& Ranges(RangeMode mode);
  ServedFile& WithoutContentLength();
  ServedFile& CutAfter(uint64_t bytes);
  ServedFile& StallAfter(uint64_t bytes);
  ServedFile& Rate(uint64_t bytes_per_second);
  ServedFile& HeadStatus(int status);
  ServedFile& HeadLength(uint64_t length);
};

struct RecordedRequest {
  std::string method;
  std::string target;      // path and query as sent
  std::string range;       // value of the Range header, empty when none
  std::string user_agent;  // value of the User-Agent header
  int status = 0;          // status answered
  uint64_t body_bytes_sent = 0;
};

class HttpTestServer {
 public:
  enum Scheme { kHttp, kHttps };

  explicit HttpTestServer(Scheme scheme = kHttp);
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts accepting. False with error() set on failure.
  bool Start();
  // Closes the listening socket and every open connection, and joins all threads. Idempotent.
  void Stop();

  const std::string& error() const { return error_; }
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (or https).
  std::string Url(const std::string& path) const;
  // PEM file of the test CA; empty for plain HTTP.
  const std::filesystem::path& CaCertificatePath() const { return ca_path_; }

  // Sets (or replaces) what a path answers. Paths not served answer 404.
  void Serve(const std::string& path, ServedFile file);
  // The requests received so far, in the order they arrived. Waits (at most 5 s) for connections
  // still being answered, so a test that has just finished a download sees complete figures.
  std::vector<RecordedRequest> Requests() const;
  void ClearRequests();

 private:
  struct Connection;
  void AcceptLoop();
  void HandleConnection(int fd);
  bool SetUpTls();

  Scheme scheme_;
  std::string error_;
  uint16_t port_ = 0;
  int listen_fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread accept_thread_;

  std::filesystem::path cert_dir_;
  std::filesystem::path ca_path_;
  void* tls_context_ = nullptr;  // SSL_CTX*, kept opaque so tests need no OpenSSL headers

  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  std::map<std::string, ServedFile> files_;
  std::vector<std::pair<uint64_t, RecordedRequest>> requests_;  // with an arrival number
  uint64_t next_request_number_ = 0;
  std::vector<std::thread> connection_threads_;
  std::vector<int> open_fds_;
};

}  // namespace quellix::testing
