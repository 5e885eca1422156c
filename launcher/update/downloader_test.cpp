/*
 * Tests Downloader end to end against a local HttpTestServer. The fixture gives each test a fresh
 * install folder, a manual clock and a recording observer, and every failing Download is checked
 * to have reported the very message its Status carries. Parameterised suites cover resume
 * decisions, chunk boundaries, digest case and form, and the failing step. Single tests cover cut,
 * stalled and cancelled transfers, planted links and pipes, full or refusing disks, a process with
 * no room for a thread, folder modes, progress timing, and HTTPS trust and redirects. Assertions
 * read the server's request log (method, Range header, body bytes sent) to tell what was actually
 * fetched.
 */
#include "launcher/update/downloader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pthread.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

#include "common/clock/manual_clock.h"
#include "common/hash/sha256.h"
#include "tests/support/http_test_server.h"
#include "tests/support/named_case.h"
#include "tests/support/temp_dir.h"
#ifndef _WIN32
#include "tests/support/thin_disk.h"
#endif

namespace quellix {
namespace {

using ::testing::HasSubstr;
using testing::HttpTestServer;
using testing::PrintTo;
using testing::RangeMode;
using testing::ReadFile;
using testing::ServedFile;
using testing::TempInstall;
#ifndef _WIN32
using testing::ThinDisk;
#endif
using testing::WriteFile;

// The same seed always gives the same bytes, so a test can rebuild a body and its prefixes; only
// the low byte of each 32-bit draw is kept.
std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

// The digest of the bytes themselves (ComputeStringSha256 hashes text as UTF-16).
std::string Sha(const std::string& bytes) {
  Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return FinishSha256Hex(digest);
}

// Only a to f change in a hex digest, which is all the case tests need.
std::string Upper(std::string text) {
  // The cast to unsigned char keeps std::toupper away from negative char values, for which it is
  // undefined.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Keeps every progress report and error in arrival order. When cancel_on_progress points at a
// flag, each report sets it, and DownloadFile reads that flag before it writes its next chunk.
class RecordingDownloadObserver : public IDownloadObserver {
 public:
  struct Progress {
    uint64_t downloaded, total;
    double speed, remaining;
  };
  void OnDownloadProgress(uint64_t downloaded, uint64_t total, double speed,
                          double remaining) override {
    progress.push_back({downloaded, total, speed, remaining});
    if (cancel_on_progress != nullptr) cancel_on_progress->store(true);
  }
  void OnDownloadError(const std::string& message) override { errors.push_back(message); }

  std::vector<Progress> progress;
  std::vector<std::string> errors;
  std::atomic<bool>* cancel_on_progress = nullptr;
};

// Names each parameterised case after its name field, so results show the row's name instead of an
// index; those names must be valid test identifiers.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param_info) {
  return param_info.param.name;
}

// Every test gets its own TempInstall and a started server. The observer is shared by all Download
// calls of one test, so tests that download twice clear its errors or the server's request log
// between the calls.
class DownloaderTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before its body when the server cannot start, printing the
  // server's own error.
  void SetUp() override { ASSERT_TRUE(server_.Start()) << server_.error(); }

  // Both paths lie in install_/tmp, the folder that DownloadFile makes owner-only unless told
  // otherwise.
  std::filesystem::path Destination() const { return install_ / "tmp" / "Quellix_Update.zip"; }
  std::filesystem::path PartPath() const { return install_ / "tmp" / "Quellix_Update.zip.part"; }
  std::string Log() const { return ReadFile(install_ / "downloader.log"); }

  // A new Downloader on each call: nothing but the files on disk carries over from one attempt to
  // the next.
  Status Download(const std::string& url, const std::string& sha256, HttpOptions options = {}) {
    std::filesystem::create_directories(install_ / "tmp");
    Downloader downloader(&observer_, options, &clock_);
    Status result = downloader.DownloadFile(url, Destination(), sha256, cancel_);
    // The error that comes back is the one the observer was told.
    if (!result.ok()) {
      // Describe prints the whole error when the observer was never told of it.
      EXPECT_FALSE(observer_.errors.empty()) << Describe(result.error());
      if (!observer_.errors.empty()) {
        EXPECT_EQ(observer_.errors.back(), result.message());
      }
    }
    return result;
  }

  TempInstall install_;
  HttpTestServer server_;
  // Advances by 100 ms on each reading, so progress timing in most tests is fixed and needs no
  // real waiting.
  testing::ManualClock clock_{100};
  RecordingDownloadObserver observer_;
  // Stays false unless a test wires it to the observer through cancel_on_progress.
  std::atomic<bool> cancel_{false};
};

// Resume decisions and server behaviours, each against a fresh install.
// The server may have pushed any amount into the socket before the client hung up.
constexpr uint64_t kAnyAmount = ~uint64_t{0};

// One row of the resume table. It gives the part file planted before the call (a prefix of the
// body, or junk longer than the body), how the server treats HEAD and Range, and what the GET and
// the outcome must look like.
struct ResumeCase {
  const char* name;
  size_t body_size;
  size_t existing_part;  // bytes of the body already in the part file (0: none)
  size_t junk_part;      // or this many bytes of other data (a larger part file)
  RangeMode range_mode;
  int head_status;  // 0: normal HEAD
  bool send_content_length;
  bool expect_ok;
  const char* expect_error;   // when !expect_ok
  const char* expect_range;   // Range header of the GET, "" for none, nullptr for no GET
  uint64_t expect_body_sent;  // body bytes of the GET
  const char* expect_log_line;
};

class DownloaderResumeTest : public DownloaderTest,
                             public ::testing::WithParamInterface<ResumeCase> {};

// Plants the part file, downloads once, then checks the outcome, the request log and one line of
// downloader.log. The HEAD always comes first and carries the launcher's user agent.
TEST_P(DownloaderResumeTest, DecidesAndTransfersOnlyWhatIsMissing) {
  const ResumeCase& c = GetParam();
  const std::string body = RandomBytes(c.body_size, 7);
  ServedFile served;
  served.body = body;
  served.range_mode = c.range_mode;
  served.head_status = c.head_status;
  served.send_content_length = c.send_content_length;
  server_.Serve("/pkg.zip", served);
  std::string part_before;
  if (c.existing_part > 0) part_before = body.substr(0, c.existing_part);
  // junk_part replaces any prefix; no row sets both fields.
  if (c.junk_part > 0) part_before = RandomBytes(c.junk_part, 99);
  if (!part_before.empty()) WriteFile(PartPath(), part_before);

  // The expected digest is always the whole body's, so a resume only succeeds when the part really
  // is a prefix of that body.
  const bool ok = Download(server_.Url("/pkg.zip"), Sha(body)).ok();

  EXPECT_EQ(ok, c.expect_ok);
  if (c.expect_ok) {
    EXPECT_EQ(ReadFile(Destination()), body);
    EXPECT_FALSE(std::filesystem::exists(PartPath()));
    EXPECT_TRUE(observer_.errors.empty());
  } else {
    // One element only: the failure was reported exactly once.
    EXPECT_THAT(observer_.errors, ::testing::ElementsAre(c.expect_error));
    EXPECT_FALSE(std::filesystem::exists(Destination()));
    EXPECT_THAT(Log(), HasSubstr(std::string("[Downloader] ") + c.expect_error));
  }
  const auto requests = server_.Requests();
  ASSERT_GE(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "HEAD");
  EXPECT_EQ(requests[0].user_agent, "QuellixLauncher");
  // A null expect_range means the call decided from the part file and HEAD alone and sent no GET,
  // as when the part is already as long as the announced size.
  if (c.expect_range == nullptr) {
    EXPECT_EQ(requests.size(), 1u) << "no GET expected";
  } else {
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].range, c.expect_range);
    // Rows with kAnyAmount skip the count, since a server answering from the wrong byte may have
    // pushed any amount before the client hung up.
    if (c.expect_body_sent != kAnyAmount) {
      EXPECT_EQ(requests[1].body_bytes_sent, c.expect_body_sent);
    }
  }
  // kFromZero is left out because an answer starting from the wrong byte deletes the part file, as
  // the test of that case further down checks.
  if (!c.expect_ok && !part_before.empty() && c.range_mode != RangeMode::kFromZero) {
    EXPECT_EQ(ReadFile(PartPath()), part_before) << "a refused answer leaves the part file";
  }
  EXPECT_THAT(Log(), HasSubstr(c.expect_log_line));
}

// 300000 bytes spans about nine 32 KiB writes (kWrite below), so even the fresh case crosses chunk
// boundaries.
constexpr size_t kSize = 300000;
// Worked example, ResumeFromPart: 120000 of the 300000 bytes are planted, so the GET asks
// bytes=120000- and the server sends 180000. HeadFailsRangeStillSent shows that the Range comes
// from the part's size even when HEAD answers 500. In ServerIgnoresRangeRewrites the server
// answers 200 with all 300000 bytes, and the part is rewritten, not appended to. In
// NoContentLengthFails all 300000 bytes arrive, yet with no length given the call still ends in a
// size mismatch.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderResumeTest,
    ::testing::Values(
        ResumeCase{"Fresh", kSize, 0, 0, RangeMode::kHonour, 0, true, true, "", "", kSize,
                   "[Downloader] Remote file size: 300000 bytes."},
        ResumeCase{"ResumeFromPart", kSize, 120000, 0, RangeMode::kHonour, 0, true, true, "",
                   "bytes=120000-", kSize - 120000,
                   // Text-mode line ends: the header's own CRLF gains a CR, then the line ends.
                   "[Downloader] Added Range header: Range: bytes=120000-\r\r\n\r\n"},
        // Several whole writes after a part that ends mid-write: the digest covers the part,
        // then the new bytes, in order.
        ResumeCase{"ResumeAcrossManyWrites", 5 * 1024 * 1024 + 777, 1234567, 0, RangeMode::kHonour,
                   0, true, true, "", "bytes=1234567-", 5 * 1024 * 1024 + 777 - 1234567,
                   "HTTP Response status code: 206"},
        ResumeCase{"PartAlreadyComplete", kSize, kSize, 0, RangeMode::kHonour, 0, true, true, "",
                   nullptr, 0,
                   "Local part file is already fully downloaded. Skipping download step."},
        ResumeCase{"PartLargerThanRemote", kSize, 0, kSize + 10, RangeMode::kHonour, 0, true, true,
                   "", "", kSize,
                   "Local part file is larger than remote file. Deleting local part file and "
                   "starting clean."},
        ResumeCase{"HeadFailsRangeStillSent", kSize, 1000, 0, RangeMode::kHonour, 500, true, true,
                   "", "bytes=1000-", kSize - 1000,
                   "[Downloader] Found existing part file. Size: 1000 bytes."},
        ResumeCase{"ServerIgnoresRangeRewrites", kSize, 5000, 0, RangeMode::kIgnore, 0, true, true,
                   "", "bytes=5000-", kSize, "HTTP Response status code: 200"},
        ResumeCase{"RangeNotSatisfiable", kSize, 5000, 0, RangeMode::kRefuse, 0, true, false,
                   "HTTP request error status: 416", "bytes=5000-", 0,
                   "HTTP Response status code: 416"},
        ResumeCase{"PartialContentFromTheWrongByte", kSize, 5000, 0, RangeMode::kFromZero, 0, true,
                   false, "HTTP partial content starts at byte 0 instead of 5000.", "bytes=5000-",
                   kAnyAmount, "HTTP Response status code: 206"},
        ResumeCase{"NoContentLengthFails", kSize, 0, 0, RangeMode::kHonour, 0, false, false,
                   "Download failed or incomplete. Size mismatch.", "", kSize,
                   "Reading stream completed. Total downloaded: 300000 bytes."}),
    CaseName<ResumeCase>);

// Bodies around the size of one write and of the hashing pool, fresh and continued from parts
// that end inside a write, with servers that honour or ignore the range: the file and its digest
// cover every byte once, in order.
struct ChunkingCase {
  const char* name;
  size_t body_size;
  size_t existing_part;
  RangeMode range_mode;
};

class DownloaderChunkingTest : public DownloaderTest,
                               public ::testing::WithParamInterface<ChunkingCase> {};

// Checks only success and the exact file; the boundaries themselves are picked by the sizes in the
// table below.
TEST_P(DownloaderChunkingTest, WholeBodyArrivesAndVerifies) {
  const ChunkingCase& c = GetParam();
  const std::string body = RandomBytes(c.body_size, 41);
  ServedFile served;
  served.body = body;
  served.range_mode = c.range_mode;
  server_.Serve("/pkg.zip", served);
  // The part is the body's own prefix, so with kIgnore the server's whole answer has to replace it
  // rather than follow it.
  if (c.existing_part > 0) WriteFile(PartPath(), body.substr(0, c.existing_part));
  ASSERT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_EQ(ReadFile(Destination()), body);
  EXPECT_FALSE(std::filesystem::exists(PartPath()));
}

// The unit the case names are counted in. OneWrite is exactly 32768 bytes, and PoolAndOne is 64
// writes plus one byte. ResumeOddOffset plants 32775 bytes of 98309, leaving 65534 to fetch.
// ResumeLastByte leaves a single byte.
constexpr size_t kWrite = 32 * 1024;
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderChunkingTest,
    ::testing::Values(
        ChunkingCase{"OneByte", 1, 0, RangeMode::kHonour},
        ChunkingCase{"WriteLessOne", kWrite - 1, 0, RangeMode::kHonour},
        ChunkingCase{"OneWrite", kWrite, 0, RangeMode::kHonour},
        ChunkingCase{"WriteAndOne", kWrite + 1, 0, RangeMode::kHonour},
        ChunkingCase{"PoolAndOne", 64 * kWrite + 1, 0, RangeMode::kHonour},
        ChunkingCase{"PastTwoWritebacks", 17 * 1024 * 1024 + 3, 0, RangeMode::kHonour},
        ChunkingCase{"ResumeLastByte", kWrite + 1, kWrite, RangeMode::kHonour},
        ChunkingCase{"ResumeOddOffset", 3 * kWrite + 5, kWrite + 7, RangeMode::kHonour},
        ChunkingCase{"ResumeOddOffsetPastWriteback", 9 * 1024 * 1024 + 11, 8 * 1024 * 1024 - 3,
                     RangeMode::kHonour},
        ChunkingCase{"RangeIgnoredRestartsAtZero", 3 * kWrite + 5, kWrite + 7, RangeMode::kIgnore},
        ChunkingCase{"RangeIgnoredOneByteLeft", kWrite + 1, kWrite, RangeMode::kIgnore}),
    CaseName<ChunkingCase>);

// A 416 answer to the range must leave the 400 planted bytes as they were, so that a later call
// can still resume from them.
TEST_F(DownloaderTest, RangeNotSatisfiableLeavesPartFileUnchanged) {
  const std::string body = RandomBytes(1000, 3);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).Ranges(RangeMode::kRefuse));
  WriteFile(PartPath(), body.substr(0, 400));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_EQ(ReadFile(PartPath()), body.substr(0, 400));
}

// CutAfter(200000) ends the body after 200000 bytes. The part keeps exactly those bytes, and the
// second call asks only for the remaining 300000.
TEST_F(DownloaderTest, CutConnectionKeepsPartAndNextCallResumesWithMissingBytesOnly) {
  const std::string body = RandomBytes(500000, 11);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).CutAfter(200000));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("Download failed or incomplete. Size mismatch."));
  EXPECT_EQ(ReadFile(PartPath()), body.substr(0, 200000));

  // Serving the same path again replaces its behaviour, here with a server that sends the whole
  // body.
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  // With the log cleared, requests[0] is the new HEAD and requests[1] the resumed GET.
  server_.ClearRequests();
  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_EQ(ReadFile(Destination()), body);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "bytes=200000-");
  EXPECT_EQ(requests[1].body_bytes_sent, 300000u);
}

struct ChecksumCase {
  const char* name;
  int transform;  // 0 exact lower case, 1 upper case, 2 other digest
  bool expect_ok;
};

class DownloaderChecksumTest : public DownloaderTest,
                               public ::testing::WithParamInterface<ChecksumCase> {};

// The expected digest comes from ComputeFileSha256 over a copy on disk, a path that is separate
// from the downloader's streaming hash. A mismatch must leave neither the destination nor the part
// file behind.
TEST_P(DownloaderChecksumTest, ComparesIgnoringCaseOnlyAndDeletesOnMismatch) {
  const ChecksumCase& c = GetParam();
  const std::string body = RandomBytes(70000, 5);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  WriteFile(install_ / "body.bin", body);
  const std::string digest = ComputeFileSha256(install_ / "body.bin");
  ASSERT_EQ(digest.size(), 64u);
  std::string expected;
  switch (c.transform) {
    case 0:
      expected = digest;
      break;
    case 1:
      expected = Upper(digest);
      break;
    default:
      // A well-formed 64-digit digest that cannot match the body, so the request is made and the
      // call fails only at verification.
      expected = ComputeStringSha256("something else");
      break;
  }
  EXPECT_EQ(Download(server_.Url("/pkg.zip"), expected).ok(), c.expect_ok);
  EXPECT_EQ(std::filesystem::exists(Destination()), c.expect_ok);
  EXPECT_FALSE(std::filesystem::exists(PartPath()));
  // Both digests are logged as they were given and computed. In the UpperCase row the expected
  // text stays upper case while the computed one is lower case.
  EXPECT_THAT(Log(), HasSubstr("[Downloader] Expected: " + expected + ", Computed: " + digest));
  if (c.expect_ok) {
    EXPECT_TRUE(observer_.errors.empty());
  } else {
    EXPECT_THAT(observer_.errors,
                ::testing::ElementsAre("SHA256 verification failed. Package may be corrupted."));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloaderChecksumTest,
                         ::testing::Values(ChecksumCase{"LowerCase", 0, true},
                                           ChecksumCase{"UpperCase", 1, true},
                                           ChecksumCase{"OtherDigest", 2, false}),
                         CaseName<ChecksumCase>);

// Each case derives its bad digest from the good one, so only the length, the alphabet or the
// surrounding spaces differ.
struct MalformedDigestCase {
  const char* name;
  std::string (*digest)(const std::string& good);
};

class DownloaderMalformedDigestTest : public DownloaderTest,
                                      public ::testing::WithParamInterface<MalformedDigestCase> {};

// The digest is checked before the HEAD: no request may reach the server, and neither file may
// appear.
TEST_P(DownloaderMalformedDigestTest, IsRefusedBeforeAnyRequest) {
  const std::string body = RandomBytes(5000, 4);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), GetParam().digest(Sha(body))));
  const char* const error = "SHA256 checksum missing or malformed. Package cannot be verified.";
  EXPECT_THAT(observer_.errors, ::testing::ElementsAre(error));
  EXPECT_THAT(Log(), HasSubstr(std::string("[Downloader] ") + error));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_FALSE(std::filesystem::exists(PartPath()));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

// Worked values: OneDigitShort gives 63 digits and OneDigitLong 65. NotHex keeps 64 characters but
// turns the first into g. The two space cases have 65 characters and are refused rather than
// trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderMalformedDigestTest,
    ::testing::Values(
        MalformedDigestCase{"Empty", [](const std::string&) { return std::string(); }},
        MalformedDigestCase{"OneDigitShort",
                            [](const std::string& good) { return good.substr(1); }},
        MalformedDigestCase{"OneDigitLong", [](const std::string& good) { return good + "0"; }},
        MalformedDigestCase{"NotHex", [](const std::string& good) { return "g" + good.substr(1); }},
        MalformedDigestCase{"LeadingSpace", [](const std::string& good) { return " " + good; }},
        MalformedDigestCase{"TrailingSpace", [](const std::string& good) { return good + " "; }}),
    CaseName<MalformedDigestCase>);

// A 206 that starts at byte 0 when 5000 was asked for fails this call but deletes the part file.
// The second call therefore sends no Range and succeeds against the same server.
TEST_F(DownloaderTest, PartialContentFromTheWrongByteDropsThePartSoTheNextAttemptSucceeds) {
  const std::string body = RandomBytes(300000, 15);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).Ranges(RangeMode::kFromZero));
  WriteFile(PartPath(), body.substr(0, 5000));

  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("HTTP partial content starts at byte 0 instead of 5000."));
  EXPECT_FALSE(std::filesystem::exists(PartPath()));

  observer_.errors.clear();
  server_.ClearRequests();
  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_TRUE(observer_.errors.empty());
  EXPECT_EQ(ComputeFileSha256(Destination()), Sha(body));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "") << "the second attempt starts from byte 0";
}

// Links, pipes and modes are planted with POSIX calls that have no Windows counterpart here.
#ifndef _WIN32
TEST_F(DownloaderTest, PlantedLinkAtThePartFileIsRefusedAndItsTargetUntouched) {
  // The part path is a symbolic link to another file in the install. Opening it must fail with
  // ELOOP, and the link's target must keep its text.
  const std::string body = RandomBytes(5000, 16);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  std::filesystem::create_directories(PartPath().parent_path());
  WriteFile(install_ / "victim.cfg", "another file");
  std::filesystem::create_symlink(install_ / "victim.cfg", PartPath());

  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("CreateFileW failed for output part file. Error: " +
                                     std::to_string(ELOOP)));
  EXPECT_THAT(Log(), HasSubstr("Part file is a symbolic link; refusing to write through it."));
  EXPECT_EQ(ReadFile(install_ / "victim.cfg"), "another file");
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

// A pipe is no part file: writing the package into it would stall once its buffer is full, and
// opening one to read waits for a writer that never comes.
TEST_F(DownloaderTest, PlantedPipeAtThePartFileIsRefusedInsteadOfWrittenInto) {
  const std::string body = RandomBytes(300000, 17);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  std::filesystem::create_directories(PartPath().parent_path());
  // A named pipe at the part path must make opening the part file fail; the call must not block on
  // the pipe.
  ASSERT_EQ(mkfifo(PartPath().c_str(), 0600), 0);

  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  ASSERT_EQ(observer_.errors.size(), 1u);
  EXPECT_THAT(observer_.errors[0], HasSubstr("CreateFileW failed for output part file."));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

// Here the pipe is the owner file beside a genuine part file. Reading the owner file must not
// block either, and the failure shows up as the same part-file open error.
TEST_F(DownloaderTest, PlantedPipeBesideThePartFileIsNotWaitedOn) {
  const std::string body = RandomBytes(300000, 18);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  WriteFile(PartPath(), body.substr(0, 1000));
  std::filesystem::path owner = PartPath();
  owner += ".sha256";
  ASSERT_EQ(mkfifo(owner.c_str(), 0600), 0);

  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  ASSERT_EQ(observer_.errors.size(), 1u);
  EXPECT_THAT(observer_.errors[0], HasSubstr("CreateFileW failed for output part file."));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

#endif  // _WIN32

// An answer without its own length is held to the length the HEAD request announced: one cut
// short is incomplete (and resumable), not a corrupt package.
TEST_F(DownloaderTest, ResumedAnswerWithoutLengthCutShortIsIncompleteAndKeepsThePart) {
  // HEAD announces 300000. The GET, which carries no Content-Length, sends 5000 bytes after the
  // 1000 already planted, so the part grows to 6000. The failure is a size mismatch, not a digest
  // failure.
  const std::string body = RandomBytes(300000, 19);
  server_.Serve("/pkg.zip",
                ServedFile::Bytes(body).WithoutContentLength().HeadLength(300000).CutAfter(5000));
  WriteFile(PartPath(), body.substr(0, 1000));

  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("Download failed or incomplete. Size mismatch."));
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing thousands of random bytes.
  EXPECT_TRUE(ReadFile(PartPath()) == body.substr(0, 6000)) << "the received bytes are kept";
}

// The counterpart case: the same length-less answer, left uncut, ends at exactly the HEAD length
// and verifies.
TEST_F(DownloaderTest, WholeAnswerWithoutLengthMatchingTheHeadLengthSucceeds) {
  const std::string body = RandomBytes(300000, 20);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).WithoutContentLength().HeadLength(300000));

  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_TRUE(ReadFile(Destination()) == body);
}

#ifndef _WIN32
// The folder ends as owner_all (0700) whether the call creates it or finds it open as 0777.
TEST_F(DownloaderTest, DownloadFolderIsMadeOwnerOnly) {
  const std::string body = RandomBytes(5000, 17);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  struct Case {
    const char* name;
    bool exists_before;
  };
  for (const Case& c : {Case{"created", false}, Case{"tightened", true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(install_ / "tmp");
    if (c.exists_before) {
      std::filesystem::create_directories(install_ / "tmp");
      std::filesystem::permissions(install_ / "tmp", std::filesystem::perms(0777));
    }
    Downloader downloader(&observer_, {}, &clock_);
    ASSERT_TRUE(
        downloader.DownloadFile(server_.Url("/pkg.zip"), Destination(), Sha(body), cancel_));
    EXPECT_EQ(std::filesystem::status(install_ / "tmp").permissions(),
              std::filesystem::perms::owner_all);
  }
}

// After LeaveFolderModeAlone, the 0755 folder keeps its mode through a successful download.
TEST_F(DownloaderTest, FolderOfTheUsersChoiceKeepsItsMode) {
  const std::string body = RandomBytes(5000, 24);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  std::filesystem::create_directories(install_ / "tmp");
  std::filesystem::permissions(install_ / "tmp", std::filesystem::perms(0755));
  Downloader downloader(&observer_, {}, &clock_);
  downloader.LeaveFolderModeAlone();
  ASSERT_TRUE(downloader.DownloadFile(server_.Url("/pkg.zip"), Destination(), Sha(body), cancel_));
  EXPECT_EQ(std::filesystem::status(install_ / "tmp").permissions(), std::filesystem::perms(0755));
}

#endif  // _WIN32

TEST_F(DownloaderTest, ServerSendingPastTheAnnouncedSizeIsStoppedThere) {
  // HEAD announces 100 bytes; the GET carries no length and keeps sending.
  const std::string body = RandomBytes(8 * 1024 * 1024, 18);
  // Only 100 bytes may be written. The part holds exactly the first 100, and the expected digest
  // is theirs, so the refusal comes from the length check and not from verification.
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).WithoutContentLength().HeadLength(100));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body.substr(0, 100))));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("Download failed. Server sent more data than announced."));
  EXPECT_EQ(ReadFile(PartPath()), body.substr(0, 100));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

// Both packages share PartPath. The cut full download leaves 120000 of its bytes, with its digest
// beside them. The delta call brings a different digest, so it deletes that part and sends no
// Range.
TEST_F(DownloaderTest, PartFileOfAnotherPackageIsNotContinued) {
  // Full and delta packages download to the same path: a cut full download leaves its part.
  const std::string full = RandomBytes(300000, 19);
  const std::string delta = RandomBytes(200000, 20);
  server_.Serve("/full.zip", ServedFile::Bytes(full).CutAfter(120000));
  server_.Serve("/delta.zip", ServedFile::Bytes(delta));
  EXPECT_FALSE(Download(server_.Url("/full.zip"), Sha(full)));
  ASSERT_EQ(ReadFile(PartPath()).size(), 120000u);

  server_.ClearRequests();
  observer_.errors.clear();
  EXPECT_TRUE(Download(server_.Url("/delta.zip"), Sha(delta)));
  EXPECT_TRUE(observer_.errors.empty());
  EXPECT_EQ(ReadFile(Destination()), delta);
  EXPECT_THAT(Log(), HasSubstr("Local part file belongs to another package. Deleting local part "
                               "file and starting clean."));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "");
}

// The owner digest is compared without regard to letter case: lower case on the first call, upper
// case on the second, and the Range still starts at 100000.
TEST_F(DownloaderTest, PartFileOfTheSamePackageIsContinuedWhatEverCaseTheDigestHas) {
  const std::string body = RandomBytes(300000, 22);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).CutAfter(100000));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  server_.ClearRequests();
  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Upper(Sha(body))));
  EXPECT_EQ(server_.Requests().back().range, "bytes=100000-");
  EXPECT_EQ(ReadFile(Destination()), body);
}

// A power loss may keep the whole part file but not its move into place. Without a size from
// HEAD, the range asked for then starts at the package's end and the server refuses it: the part
// must not stay to make every later attempt fail the same way. Whole and intact, it is the
// package; torn, it fails the check and the next attempt starts clean.
TEST_F(DownloaderTest, WholeLengthPartFileWithoutASizeFromHeadEndsInAPackage) {
  // Runs an intact round and a torn round, each with HEAD answering 405 so that no size is known.
  // Up to two attempts are allowed. The intact part must succeed at once, while the torn one ends
  // its first attempt in one verification failure and then downloads clean.
  const std::string body = RandomBytes(300000, 27);
  std::string torn = body;
  std::fill(torn.begin() + 200000, torn.end(), '\0');
  // The cast gives both elements of the initialiser list the same type, const std::string*.
  for (const std::string* part : {&body, static_cast<const std::string*>(&torn)}) {
    SCOPED_TRACE(part == &body ? "intact" : "torn");
    // Removes the package left by the intact round, so the torn round starts with nothing in
    // place.
    std::filesystem::remove(Destination());
    WriteFile(PartPath(), *part);
    server_.Serve("/pkg.zip", ServedFile::Bytes(body).HeadStatus(405));
    observer_.errors.clear();
    bool downloaded = false;
    for (int attempt = 0; attempt < 2 && !downloaded; ++attempt) {
      downloaded = Download(server_.Url("/pkg.zip"), Sha(body)).ok();
    }
    EXPECT_TRUE(downloaded) << ::testing::PrintToString(observer_.errors);
    if (downloaded) {
      EXPECT_EQ(ReadFile(Destination()), body);
    }
    const std::vector<std::string> expected_errors =
        part == &body
            ? std::vector<std::string>{}
            : std::vector<std::string>{"SHA256 verification failed. Package may be corrupted."};
    EXPECT_EQ(observer_.errors, expected_errors);
  }
}

// A power loss while a part file is written may leave bytes at its end that never arrived (zeros
// where the system had not written the data yet). Its own bytes are hashed on the resume, so such
// a part fails the check, and the next attempt starts clean.
TEST_F(DownloaderTest, TornPartFileFailsTheCheckAndTheNextAttemptFetchesItAnew) {
  // The first call leaves 100000 genuine bytes, and zeros over the last 40000 stand for a tear.
  // The resume fetches only the rest, but the part's own bytes are hashed, so the mismatch deletes
  // both files. The third call then starts at byte 0.
  const std::string body = RandomBytes(300000, 23);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).CutAfter(100000));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  std::string torn = ReadFile(PartPath());
  ASSERT_EQ(torn.size(), 100000u);
  std::fill(torn.begin() + 60000, torn.end(), '\0');
  WriteFile(PartPath(), torn);

  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  observer_.errors.clear();
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("SHA256 verification failed. Package may be corrupted."));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
  EXPECT_FALSE(std::filesystem::exists(PartPath()));

  server_.ClearRequests();
  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_EQ(server_.Requests().back().range, "");
  EXPECT_EQ(ReadFile(Destination()), body);
}

#ifndef _WIN32
// A small file system of its own, mounted over the download folder; root only.
class SmallFileSystem {
 public:
  // Mounts a tmpfs of the given size (such as "256k") over the folder. mounted() stays false when
  // mount fails, and the tests then skip.
  SmallFileSystem(const std::filesystem::path& at, const char* size) : at_(at) {
    std::filesystem::create_directories(at);
    const std::string options = std::string("size=") + size;
    mounted_ = mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~SmallFileSystem() {
    // MNT_DETACH unmounts lazily, so a file still held open does not keep the folder mounted.
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

TEST_F(DownloaderTest, FullDiskMidDownloadStopsWithTheWriteError) {
  // 256 KiB of room against a 2 MiB body: a write fails mid-transfer with ENOSPC, and what did
  // land is a prefix of the body.
  SmallFileSystem disk(install_ / "tmp", "256k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string body = RandomBytes(2 * 1024 * 1024, 23);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("WriteFile failed for output part file. Error: " +
                                     std::to_string(ENOSPC)));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
  const std::string part = ReadFile(PartPath());
  EXPECT_LT(part.size(), body.size());
  EXPECT_EQ(part, body.substr(0, part.size())) << "what was written is whole chunks of the body";
}

// The last bytes are written after the transfer ended (here, a body smaller than one write: all
// of them); a failure there is still reported as the write's.
TEST_F(DownloaderTest, FullDiskAtTheLastWriteStopsWithTheWriteError) {
  // 16 KiB of room against 30000 bytes, which is less than one 32 KiB write. The failure still
  // names WriteFile and ENOSPC.
  SmallFileSystem disk(install_ / "tmp", "16k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string body = RandomBytes(30000, 24);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("WriteFile failed for output part file. Error: " +
                                     std::to_string(ENOSPC)));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
  const std::string part = ReadFile(PartPath());
  EXPECT_LT(part.size(), body.size());
  EXPECT_EQ(part, body.substr(0, part.size()));
}

// The device refuses the package's bytes only as they are written back: the download must not
// report a package that is not on the disk as downloaded.
TEST_F(DownloaderTest, PackageTheDiskRefusesOnWriteBackIsNoSuccessfulDownload) {
  ThinDisk disk(install_ / "tmp");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a disk image needs root and a loop device";
  const std::string body = RandomBytes(8 * 1024 * 1024, 26);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  const bool downloaded = Download(server_.Url("/pkg.zip"), Sha(body)).ok();
  ASSERT_TRUE(disk.Remount());
  // A reported success is first compared with what the disk holds after the remount, so a wrong
  // success shows the differing bytes, then fails on its own.
  if (downloaded) {
    EXPECT_EQ(Sha(ReadFile(Destination())), Sha(body))
        << "reported as downloaded, yet the disk holds other bytes";
  }
  EXPECT_FALSE(downloaded);
  ASSERT_EQ(observer_.errors.size(), 1u);
  EXPECT_THAT(observer_.errors[0], HasSubstr("WriteFile failed for output part file."));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Address space of this process in bytes, from the kernel's own count.
uint64_t AddressSpaceBytes() {
  // Scans /proc/self/status token by token for VmSize, whose value is in KiB; returns 0 when the
  // key never appears.
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      uint64_t kib = 0;
      status >> kib;
      return kib * 1024;
    }
  }
  return 0;
}

// Downloads with room left for the download's buffers but none for a thread's stack; the exit
// code says whether the package arrived whole.
int DownloadWithoutRoomForAThread(const std::string& url, const std::filesystem::path& destination,
                                  const std::string& body, IClock& clock,
                                  const std::atomic<bool>& cancel) {
  // Caps the address space 4 MiB above its current size, enough for the download's buffers.
  const rlim_t limit = AddressSpaceBytes() + 4 * 1024 * 1024;
  const rlimit small = {limit, limit};
  // Exit codes 3 and 4 mark a setup step that failed, apart from 1 (the download failed) and 2
  // (the file holds other bytes).
  if (setrlimit(RLIMIT_AS, &small) != 0) return 3;
  // A stack cached from an earlier thread would still fit: new threads ask for a larger one.
  pthread_attr_t huge_stack;
  pthread_attr_init(&huge_stack);
  // A 1 TiB stack cannot fit under that cap, so every thread started after this fails, as the
  // Downloader's hashing thread must.
  pthread_attr_setstacksize(&huge_stack, size_t{1} << 40);
  const int set = pthread_setattr_default_np(&huge_stack);
  pthread_attr_destroy(&huge_stack);
  if (set != 0) return 4;
  // With no observer, errors go only to the log, and the exit code alone carries the result.
  Downloader downloader(nullptr, {}, &clock);
  if (!downloader.DownloadFile(url, destination, Sha(body), cancel).ok()) return 1;
  return ReadFile(destination) == body ? 0 : 2;
}

// A process near its limits may get no further thread: the download must still end with a
// Status, here a successful one, instead of an exception thrown out of the receiving callback.
// (Sanitizers reserve address space beyond any small limit.)
TEST_F(DownloaderTest, DownloadSucceedsWhenNoThreadCanBeStarted) {
  const std::string body = RandomBytes(100000, 25);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  std::filesystem::create_directories(install_ / "tmp");
  // EXPECT_EXIT runs this in a child process, so the address-space cap and the thread defaults
  // never reach the rest of the test binary. std::_Exit ends the child without running destructors
  // or atexit handlers.
  EXPECT_EXIT(std::_Exit(DownloadWithoutRoomForAThread(server_.Url("/pkg.zip"), Destination(), body,
                                                       clock_, cancel_)),
              ::testing::ExitedWithCode(0), "");
}
#endif

// A complete part file that has become read-only is only read, hashed and moved into place: it
// needs no writing any more.
TEST_F(DownloaderTest, CompleteReadOnlyPartFileIsMovedIntoPlace) {
  const std::string body = RandomBytes(6000, 31);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  WriteFile(PartPath(), body);
  // Owner and group read only, on a part file that is already complete.
  std::filesystem::permissions(
      PartPath(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read,
      std::filesystem::perm_options::replace);

  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)))
      << ::testing::PrintToString(observer_.errors);
  EXPECT_EQ(ReadFile(Destination()), body);
  EXPECT_FALSE(std::filesystem::exists(PartPath()));
  std::error_code ec;
  // The error_code overload reports a failure here instead of throwing it.
  std::filesystem::permissions(Destination(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
}

// A read-only part file larger than the package is stale all the same: it is dropped and the
// package downloaded whole.
TEST_F(DownloaderTest, LargerReadOnlyPartFileIsDroppedAndTheDownloadStartsClean) {
  const std::string body = RandomBytes(3000, 32);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  // 5000 junk bytes against a 3000-byte package: the part is larger, so it is dropped even though
  // it is read-only, and all 3000 bytes are fetched.
  WriteFile(PartPath(), RandomBytes(5000, 33));
  std::filesystem::permissions(
      PartPath(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read,
      std::filesystem::perm_options::replace);

  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)))
      << ::testing::PrintToString(observer_.errors);
  EXPECT_EQ(ReadFile(Destination()), body);
  std::error_code ec;
  // The part path may well be gone by now; ec takes that failure instead of an exception.
  std::filesystem::permissions(PartPath(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
}
#endif  // _WIN32

// An old file at the destination is replaced by the move, not refused.
TEST_F(DownloaderTest, ExistingDestinationIsReplaced) {
  const std::string body = RandomBytes(4096, 8);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  WriteFile(Destination(), "old installer");
  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_EQ(ReadFile(Destination()), body);
}

TEST_F(DownloaderTest, CancelMidTransferStopsBeforeWritingAndKeepsWholeChunks) {
  const std::string body = RandomBytes(4 * 1024 * 1024, 9);
  // Rate slows the server, so the first progress report, which sets cancel_, comes before the body
  // ends. The part then holds exactly the bytes that report counted.
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).Rate(4 * 1024 * 1024));
  observer_.cancel_on_progress = &cancel_;  // the first progress report cancels
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body)));
  EXPECT_THAT(observer_.errors, ::testing::ElementsAre("Download cancelled."));
  EXPECT_THAT(Log(), HasSubstr("[Downloader] Download cancelled by user."));
  ASSERT_EQ(observer_.progress.size(), 1u);
  // Everything counted up to the cancelling report is on disk, nothing after it.
  const std::string part = ReadFile(PartPath());
  EXPECT_EQ(part.size(), observer_.progress[0].downloaded);
  EXPECT_EQ(part, body.substr(0, part.size()));
  EXPECT_LT(part.size(), body.size());
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

TEST_F(DownloaderTest, StalledTransferEndsAndTheNextCallResumesWhereItStopped) {
  const std::string body = RandomBytes(200000, 12);
  // StallAfter(50000) stops sending without closing the connection. The 2-second stall_timeout
  // ends the transfer, the 50000 bytes stay in the part, and the second call fetches the other
  // 150000 with bytes=50000-.
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).StallAfter(50000));
  HttpOptions options;
  // Long enough for the first bytes on a loaded machine; how long the stall takes to be noticed is
  // not measured, only that it ends the transfer where it stopped.
  options.stall_timeout = std::chrono::seconds(2);
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha(body), options));
  EXPECT_THAT(observer_.errors,
              ::testing::ElementsAre("Download failed or incomplete. Size mismatch."));
  EXPECT_TRUE(ReadFile(PartPath()) == body.substr(0, 50000));

  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  server_.ClearRequests();
  observer_.errors.clear();
  EXPECT_TRUE(Download(server_.Url("/pkg.zip"), Sha(body), options));
  EXPECT_TRUE(observer_.errors.empty());
  EXPECT_EQ(ReadFile(Destination()), body);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].range, "bytes=50000-");
  EXPECT_EQ(requests[1].body_bytes_sent, 150000u);
}

// Pins the defaults that every Downloader built with HttpOptions{} gets.
TEST(HttpOptionsTest, ProductionLimitsAreThirtySecondConnectAndSixtySecondStall) {
  const HttpOptions options;
  EXPECT_EQ(options.connect_timeout, std::chrono::seconds(30));
  EXPECT_EQ(options.stall_timeout, std::chrono::seconds(60));
  EXPECT_TRUE(options.ca_file.empty());
}

// Records each report with the injected clock's time, without moving it.
class TimedProgressObserver : public RecordingDownloadObserver {
 public:
  explicit TimedProgressObserver(testing::ManualClock& clock) : clock_(clock) {}
  void OnDownloadProgress(uint64_t downloaded, uint64_t total, double speed,
                          double remaining) override {
    RecordingDownloadObserver::OnDownloadProgress(downloaded, total, speed, remaining);
    times.push_back(clock_.Peek());
  }
  std::vector<uint64_t> times;

 private:
  testing::ManualClock& clock_;
};

TEST_F(DownloaderTest, ProgressReportsFollowTheClockAndCoverTheWholeFile) {
  const std::string body = RandomBytes(2 * 1024 * 1024, 13);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).Rate(8 * 1024 * 1024));
  HttpOptions options;
  // 16 KiB chunks: if every chunk were full, 2 MiB would be 128 of them.
  options.buffer_bytes = 16 * 1024;
  // Each chunk reads the clock once. 100 ms per reading: a report on every fifth chunk, exactly
  // 500 ms apart. 500 ms per reading: a report on every chunk, so the last one shows the whole
  // file.
  for (const uint64_t step : {uint64_t{100}, uint64_t{500}}) {
    SCOPED_TRACE(step);
    testing::ManualClock clock(step);
    TimedProgressObserver observer(clock);
    std::filesystem::remove(Destination());
    std::filesystem::create_directories(Destination().parent_path());
    Downloader downloader(&observer, options, &clock);
    ASSERT_TRUE(
        downloader.DownloadFile(server_.Url("/pkg.zip"), Destination(), Sha(body), cancel_));

    ASSERT_GE(observer.progress.size(), 2u);
    EXPECT_EQ(observer.times[0], step + 500) << "the stream starts at the first reading";
    for (size_t i = 1; i < observer.progress.size(); ++i) {
      EXPECT_EQ(observer.times[i] - observer.times[i - 1], 500u) << i;
      EXPECT_GT(observer.progress[i].downloaded, observer.progress[i - 1].downloaded) << i;
    }
    for (const auto& p : observer.progress) {
      EXPECT_EQ(p.total, body.size());
      EXPECT_LE(p.downloaded, body.size());
      EXPECT_GT(p.speed, 0.0);
    }
    // With step 100 and full chunks, reports fall on chunks 5, 10, up to 125, so the last three of
    // the 128 chunks go unreported, within the four allowed.
    const uint64_t last = observer.progress.back().downloaded;
    if (step == 500) {
      EXPECT_EQ(last, body.size());
    } else {
      // At most the four chunks after the last report are unreported.
      EXPECT_GE(last, body.size() - 4 * options.buffer_bytes);
    }
  }
}

struct FailureCase {
  const char* name;
  std::string (*url)(const HttpTestServer&);
  const char* expect_error;
};

class DownloaderFailureTest : public DownloaderTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// Each URL fails at a different step. The message names that step and its error number, and the
// same text is logged.
TEST_P(DownloaderFailureTest, ReportsTheStepThatFailed) {
  server_.Serve("/pkg.zip", ServedFile::Bytes("data"));
  // Redirects to file or ftp URLs must be refused rather than followed, and /missing-then leads to
  // an unserved path that answers 404.
  server_.Serve("/to-file", ServedFile::Redirect("file:///etc/hostname"));
  server_.Serve("/to-ftp", ServedFile::Redirect("ftp://127.0.0.1/x"));
  server_.Serve("/missing-then", ServedFile::Redirect("/nothing-here"));
  // The digest matches the served body, so the error comes only from the failing step, never from
  // verification.
  EXPECT_FALSE(Download(GetParam().url(server_), Sha("data")));
  EXPECT_THAT(observer_.errors, ::testing::ElementsAre(GetParam().expect_error));
  EXPECT_THAT(Log(), HasSubstr(std::string("[Downloader] ") + GetParam().expect_error));
  EXPECT_FALSE(std::filesystem::exists(Destination()));
}

// Starts a server only to learn a port, then stops it, so a connection to that port is refused.
uint16_t ClosedPort() {
  HttpTestServer probe;
  EXPECT_TRUE(probe.Start());
  const uint16_t port = probe.port();
  probe.Stop();
  return port;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloaderFailureTest,
    ::testing::Values(
        FailureCase{"FileUrlRefused",
                    [](const HttpTestServer&) { return std::string("file:///etc/hostname"); },
                    "InternetConnectW failed. Error: 1"},
        FailureCase{"FtpUrlRefused",
                    [](const HttpTestServer&) { return std::string("ftp://127.0.0.1/pkg.zip"); },
                    "InternetConnectW failed. Error: 1"},
        FailureCase{"RedirectToFileRefused",
                    [](const HttpTestServer& s) { return s.Url("/to-file"); },
                    "InternetConnectW failed. Error: 1"},
        FailureCase{"RedirectToFtpRefused",
                    [](const HttpTestServer& s) { return s.Url("/to-ftp"); },
                    "InternetConnectW failed. Error: 1"},
        FailureCase{"RedirectToMissing",
                    [](const HttpTestServer& s) { return s.Url("/missing-then"); },
                    "HTTP request error status: 404"},
        FailureCase{"MalformedUrl", [](const HttpTestServer&) { return std::string("http://"); },
                    "InternetCrackUrlW failed. Error: 14"},
        FailureCase{"HostTooLong",
                    [](const HttpTestServer&) {
                      // A host name of over 256 characters; it fails while the URL is parsed,
                      // before any lookup.
                      return "http://" + std::string(256, 'a') + ".example/pkg.zip";
                    },
                    "InternetCrackUrlW failed. Error: 3"},
        FailureCase{"ConnectionRefused",
                    [](const HttpTestServer&) {
                      return "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/pkg.zip";
                    },
                    "HttpSendRequestW failed. Error: 7"}),
    CaseName<FailureCase>);

TEST_F(DownloaderTest, FollowsRedirectsToTheFinalAnswer) {
  const std::string body = RandomBytes(10000, 21);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  server_.Serve("/latest", ServedFile::Redirect(server_.Url("/pkg.zip")));
  EXPECT_TRUE(Download(server_.Url("/latest"), Sha(body)));
  EXPECT_EQ(ReadFile(Destination()), body);
}

TEST_F(DownloaderTest, UnwritablePartFileIsReported) {
  server_.Serve("/pkg.zip", ServedFile::Bytes("data"));
  // With a folder at the part path, opening the part file fails with EISDIR.
  std::filesystem::create_directories(PartPath());  // a folder where the part file should go
  EXPECT_FALSE(Download(server_.Url("/pkg.zip"), Sha("data")));
  ASSERT_EQ(observer_.errors.size(), 1u);
  EXPECT_EQ(observer_.errors[0],
            "CreateFileW failed for output part file. Error: " + std::to_string(EISDIR));
}

// Callers tell failures apart by their kind, not by their text.
TEST_F(DownloaderTest, FailuresCarryTheirKindAndCode) {
  const std::string body = RandomBytes(20000, 25);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  server_.Serve("/cut.zip", ServedFile::Bytes(body).CutAfter(5000));
  // The HTTP library's and the file system's own numbers differ between platforms; there the code
  // only has to be set.
  constexpr int kPlatformCode = -1;
#ifdef _WIN32
  constexpr int kSchemeRefusedCode = kPlatformCode;
  constexpr int kPartIsFolderCode = kPlatformCode;
#else
  constexpr int kSchemeRefusedCode = 1;  // CURLE_UNSUPPORTED_PROTOCOL
  constexpr int kPartIsFolderCode = EISDIR;
#endif
  struct Case {
    const char* name;
    std::string url;
    std::string sha256;
    bool part_is_folder;
    ErrorCategory category;
    int code;
  };
  // cut short and other bytes both come back as kVerification with code 0, a size mismatch in the
  // first and a digest mismatch in the second. Each case starts from an empty tmp folder.
  const Case cases[] = {
      {"no digest", server_.Url("/pkg.zip"), "", false, ErrorCategory::kInvalidInput, 0},
      {"missing", server_.Url("/nothing-here"), Sha(body), false, ErrorCategory::kHttp, 404},
      {"refused", "ftp://127.0.0.1/pkg.zip", Sha(body), false, ErrorCategory::kNetwork,
       kSchemeRefusedCode},
      {"cut short", server_.Url("/cut.zip"), Sha(body), false, ErrorCategory::kVerification, 0},
      {"other bytes", server_.Url("/pkg.zip"), Sha("other"), false, ErrorCategory::kVerification,
       0},
      {"part file blocked", server_.Url("/pkg.zip"), Sha(body), true, ErrorCategory::kSystem,
       kPartIsFolderCode},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(install_ / "tmp");
    if (c.part_is_folder) std::filesystem::create_directories(PartPath());
    observer_.errors.clear();
    const Status result = Download(c.url, c.sha256);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().category, c.category) << Describe(result.error());
    if (c.code == kPlatformCode) {
      EXPECT_NE(result.error().code, 0) << Describe(result.error());
    } else {
      EXPECT_EQ(result.error().code, c.code) << Describe(result.error());
    }
  }

  observer_.cancel_on_progress = &cancel_;
  std::filesystem::remove_all(install_ / "tmp");
  server_.Serve("/slow.zip", ServedFile::Bytes(RandomBytes(4 * 1024 * 1024, 26)).Rate(1 << 22));
  // The digest belongs to another body; that never matters, because the cancellation comes first.
  const Status cancelled = Download(server_.Url("/slow.zip"), Sha(body));
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().category, ErrorCategory::kCancelled);
  EXPECT_EQ(cancelled.message(), "Download cancelled.");
}

// Only the 200 HEAD with a length gives a size, 1234. A 500 HEAD, a missing Content-Length, a 404
// and a file URL all give 0.
TEST(DownloaderRemoteSizeTest, AnswersContentLengthOfA200HeadOnly) {
  HttpTestServer server;
  ASSERT_TRUE(server.Start());
  server.Serve("/a", ServedFile::Bytes(std::string(1234, 'x')));
  server.Serve("/b", ServedFile::Bytes(std::string(99, 'x')).HeadStatus(500));
  server.Serve("/c", ServedFile::Bytes(std::string(99, 'x')).WithoutContentLength());
  // Default options and the system clock; GetRemoteFileSize reports nothing anyway.
  Downloader downloader(nullptr);
  struct Case {
    std::string url;
    uint64_t size;
  };
  const Case cases[] = {{server.Url("/a"), 1234},
                        {server.Url("/b"), 0},
                        {server.Url("/c"), 0},
                        {server.Url("/missing"), 0},
                        {"file:///etc/hostname", 0}};
  for (const Case& c : cases) EXPECT_EQ(downloader.GetRemoteFileSize(c.url), c.size) << c.url;
}

// The server runs in HTTPS mode with its own test CA. Nothing in the fixture starts it, so each
// test calls Start itself.
class DownloaderHttpsTest : public ::testing::Test {
 protected:
  TempInstall install_;
  HttpTestServer server_{HttpTestServer::kHttps};
};

TEST_F(DownloaderHttpsTest, TrustedCertificateDownloadsAndUntrustedFails) {
  ASSERT_TRUE(server_.Start()) << server_.error();
  const std::string body = RandomBytes(100000, 31);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  std::atomic<bool> cancel{false};
  struct Case {
    bool trust_test_ca;
    bool expect_ok;
    const char* expect_error;
  };
  // Without the test CA in ca_file the server's certificate is not trusted. DownloadFile then
  // fails, and GetRemoteFileSize gives 0.
  const Case cases[] = {{true, true, ""}, {false, false, "HttpSendRequestW failed. Error: 60"}};
  for (const Case& c : cases) {
    RecordingDownloadObserver observer;
    HttpOptions options;
    if (c.trust_test_ca) options.ca_file = server_.CaCertificatePath();
    Downloader downloader(&observer, options);
    const std::filesystem::path destination = install_ / "out.bin";
    std::filesystem::remove(destination);
    EXPECT_EQ(downloader.DownloadFile(server_.Url("/pkg.zip"), destination, Sha(body), cancel).ok(),
              c.expect_ok);
    if (c.expect_ok) {
      EXPECT_EQ(ReadFile(destination), body);
      EXPECT_EQ(downloader.GetRemoteFileSize(server_.Url("/pkg.zip")), body.size());
    } else {
      EXPECT_THAT(observer.errors, ::testing::ElementsAre(c.expect_error));
      EXPECT_EQ(downloader.GetRemoteFileSize(server_.Url("/pkg.zip")), 0u);
    }
  }
}

// A redirect from HTTPS to plain HTTP is refused before any request reaches the plain server,
// while a redirect from HTTPS to HTTPS is followed.
TEST_F(DownloaderHttpsTest, RedirectFromHttpsToPlainHttpIsRefused) {
  ASSERT_TRUE(server_.Start()) << server_.error();
  HttpTestServer plain;
  ASSERT_TRUE(plain.Start()) << plain.error();
  const std::string body = RandomBytes(20000, 51);
  plain.Serve("/pkg.zip", ServedFile::Bytes(body));
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  server_.Serve("/to-plain", ServedFile::Redirect(plain.Url("/pkg.zip")));
  server_.Serve("/to-tls", ServedFile::Redirect(server_.Url("/pkg.zip")));
  HttpOptions options;
  options.ca_file = server_.CaCertificatePath();
  std::atomic<bool> cancel{false};
  struct Case {
    const char* path;
    bool expect_ok;
  };
  for (const Case& c : {Case{"/to-plain", false}, Case{"/to-tls", true}}) {
    RecordingDownloadObserver observer;
    Downloader downloader(&observer, options);
    const std::filesystem::path destination = install_ / "out.bin";
    std::filesystem::remove(destination);
    EXPECT_EQ(downloader.DownloadFile(server_.Url(c.path), destination, Sha(body), cancel).ok(),
              c.expect_ok)
        << c.path;
    if (!c.expect_ok) {
      EXPECT_THAT(observer.errors, ::testing::ElementsAre("InternetConnectW failed. Error: 1"));
      EXPECT_FALSE(std::filesystem::exists(destination));
    }
  }
  EXPECT_TRUE(plain.Requests().empty()) << "nothing of the package travels unencrypted";
}

// One Downloader, without an observer, makes both calls. The cut leaves 100000 bytes in
// out.bin.part, and the resume over TLS asks for bytes=100000-.
TEST_F(DownloaderHttpsTest, ResumesOverHttpsAfterAnAbruptCut) {
  ASSERT_TRUE(server_.Start()) << server_.error();
  const std::string body = RandomBytes(300000, 41);
  server_.Serve("/pkg.zip", ServedFile::Bytes(body).CutAfter(100000));
  HttpOptions options;
  options.ca_file = server_.CaCertificatePath();
  std::atomic<bool> cancel{false};
  Downloader downloader(nullptr, options);
  const std::filesystem::path destination = install_ / "out.bin";
  EXPECT_FALSE(downloader.DownloadFile(server_.Url("/pkg.zip"), destination, Sha(body), cancel));
  server_.Serve("/pkg.zip", ServedFile::Bytes(body));
  EXPECT_TRUE(downloader.DownloadFile(server_.Url("/pkg.zip"), destination, Sha(body), cancel));
  EXPECT_EQ(ReadFile(destination), body);
  EXPECT_EQ(server_.Requests().back().range, "bytes=100000-");
}

}  // namespace
}  // namespace quellix
