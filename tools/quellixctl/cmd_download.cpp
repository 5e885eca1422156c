// quellixctl download: the launcher's resumable downloader on the command line, with a progress
// bar. Ctrl-C stops at the next chunk and keeps DEST.part, so running the same command again
// resumes where it stopped.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/update/downloader.h"
#include "tools/quellixctl/command_table.h"
#include "tools/quellixctl/options.h"
#include "tools/quellixctl/plain_errors.h"

namespace quellix::ctl {
namespace {

std::atomic<bool> g_cancel{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void CancelOnSignal(int) { g_cancel.store(true); }

std::string FormatDuration(double seconds) {
  const long total = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof(text), "%ld:%02ld:%02ld", total / 3600, (total / 60) % 60, total % 60);
  return text;
}

// Draws "[#####.....]  45.2%  12.34 MB/s  0:00:12 left" on standard error: in place on a
// terminal, one line per report otherwise.
class TerminalProgress : public IDownloadObserver {
 public:
  explicit TerminalProgress(std::string destination)
      : destination_(std::move(destination)), interactive_(isatty(STDERR_FILENO) != 0) {}
  ~TerminalProgress() override {
    if (drawn_ && interactive_) std::fputc('\n', stderr);
  }

  void OnDownloadProgress(uint64_t downloaded, uint64_t total, double speed_mbps,
                          double remaining_seconds) override {
    const double fraction =
        total > 0 ? static_cast<double>(downloaded) / static_cast<double>(total) : 0.0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(std::min(fraction, 1.0) * kWidth);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), '.');
    std::fprintf(stderr, "%s[%s] %5.1f%%  %7.2f MB/s  %s left%s", interactive_ ? "\r" : "",
                 bar.c_str(), fraction * 100.0, speed_mbps,
                 FormatDuration(remaining_seconds).c_str(), interactive_ ? "" : "\n");
    std::fflush(stderr);
    drawn_ = true;
  }

  void OnDownloadError(const std::string& message) override {
    if (drawn_ && interactive_) std::fputc('\n', stderr);
    drawn_ = false;
    std::fprintf(stderr, "quellixctl: %s\n", PlainDownloadError(message, destination_).c_str());
  }

 private:
  std::string destination_;
  bool interactive_;
  bool drawn_ = false;
};

int RunDownload(const std::vector<std::string>& args) {
  const Result<ParsedOptions> parsed =
      ParseOptions(args, {{"--sha256", true}, {"--ca-file", true}}, 2);
  if (!parsed.ok()) return UsageError("download", parsed.message());
  const std::vector<std::string>& positional = parsed->positional;
  if (positional.size() != 2) return UsageError("download", "download takes URL and DEST");
  const std::string sha256 = parsed->Value("--sha256");
  HttpOptions options;
  if (parsed->Has("--ca-file")) options.ca_file = PathFromUtf8(parsed->Value("--ca-file"));

  // A new folder for the download is made here; the downloader itself writes into existing ones.
  const std::filesystem::path destination = PathFromUtf8(positional[1]);
  std::error_code ec;
  // Said before anything is fetched: the finished file could never be moved onto a folder.
  if (!destination.has_filename() || std::filesystem::is_directory(destination, ec)) {
    return UsageError("download", "DEST must name a file, not a folder: " + positional[1]);
  }
  if (destination.has_parent_path()) {
    std::filesystem::create_directories(destination.parent_path(), ec);
    if (ec) {
      std::fprintf(stderr, "quellixctl: cannot create the folder %s: %s\n",
                   PathToUtf8(destination.parent_path()).c_str(), ec.message().c_str());
      return kExitFailed;
    }
  }

  std::signal(SIGINT, CancelOnSignal);
  std::signal(SIGTERM, CancelOnSignal);
  Status downloaded;
  {
    TerminalProgress progress(positional[1]);
    Downloader downloader(&progress, options);
    downloader.LeaveFolderModeAlone();  // DEST is wherever the user asked for
    downloaded = downloader.DownloadFile(positional[0], destination, sha256, g_cancel);
  }
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // The failure was said as it happened, in plain words, by the progress display.
  if (!downloaded.ok()) return kExitFailed;
  std::printf("%s\n", positional[1].c_str());
  return kExitOk;
}

const Registration kRegistration(
    {"download", "download URL DEST --sha256 HEX [--ca-file PEM]",
     "fetch a package with resume (DEST.part) and optional SHA-256 check; Ctrl-C keeps the part",
     RunDownload});

}  // namespace
}  // namespace quellix::ctl
