// Download benchmark. Serves one file from an in-process loopback server and measures:
//   1. throughput of `quellixctl download --sha256` (download and check) against `curl -s -o`
//      (the baseline, no check), best of N runs, also as a time ratio;
//   2. the peak resident memory of `quellixctl download` for that file;
//   3. resume after SIGKILL: the download is killed at random moments and rerun each time; every
//      rerun must ask for the missing bytes only (a Range from the part file's size), and the
//      final file must have the right SHA-256.
//
// Usage: download_bench [--size-mib N] [--runs N] [--kills N] [--kill-size-mib N] [--seed N]
//                       [--serve-seconds N]  (only serve the file, for profiling by hand)
// Prints figures as ratios against the baseline; exits 1 when a goal is missed.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/hash/sha256.h"
#include "tests/support/http_test_server.h"

namespace {

using quellix::testing::HttpTestServer;
using quellix::testing::ServedFile;
using Clock = std::chrono::steady_clock;

struct ChildRun {
  bool exited_ok = false;
  double seconds = 0;
  long peak_rss_kib = 0;
  double cpu_seconds = 0;  // user + system
};

pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  std::fflush(stdout);  // or the child inherits the unwritten buffer
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Quiet: the benchmark prints its own figures.
    if (!freopen("/dev/null", "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(127);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

ChildRun Reap(pid_t pid, Clock::time_point started) {
  ChildRun run;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - started).count();
  run.exited_ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.peak_rss_kib = usage.ru_maxrss;
  run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return run;
}

ChildRun RunToEnd(const std::vector<std::string>& argv, const std::filesystem::path& cwd) {
  const auto started = Clock::now();
  return Reap(Spawn(argv, cwd), started);
}

// A file of pseudo-random bytes, written in 1 MiB blocks.
bool MakeFile(const std::filesystem::path& path, uint64_t mib, uint32_t seed) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::mt19937_64 generator(seed);
  std::vector<uint64_t> block(131072);
  for (uint64_t i = 0; i < mib && out; ++i) {
    for (auto& word : block) word = generator();
    out.write(reinterpret_cast<const char*>(block.data()), 1048576);
  }
  return static_cast<bool>(out);
}

uint64_t ArgValue(int argc, char** argv, const char* name, uint64_t fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 10);
  }
  return fallback;
}

void RemoveQuietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t size_mib = ArgValue(argc, argv, "--size-mib", 1024);
  const uint64_t runs = ArgValue(argc, argv, "--runs", 3);
  const uint64_t kills = ArgValue(argc, argv, "--kills", 20);
  const uint64_t kill_size_mib = ArgValue(argc, argv, "--kill-size-mib", 64);
  const uint64_t seed = ArgValue(argc, argv, "--seed", 12345);
  const std::string ctl = QUELLIXCTL_PATH;

  std::string pattern = (std::filesystem::temp_directory_path() / "quellix-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  bool goals_met = true;

  HttpTestServer server;
  if (!server.Start()) {
    std::fprintf(stderr, "server: %s\n", server.error().c_str());
    return 1;
  }

  // ---- 1 and 2: throughput and memory --------------------------------------------------------
  const std::filesystem::path big = dir / "big.bin";
  std::printf("preparing a %llu MiB file...\n", static_cast<unsigned long long>(size_mib));
  if (!MakeFile(big, size_mib, 1)) return 1;
  const std::string big_sha = quellix::ComputeFileSha256(big);
  server.Serve("/big.bin", ServedFile::FromDisk(big));
  const std::string url = server.Url("/big.bin");
  if (const uint64_t serve_seconds = ArgValue(argc, argv, "--serve-seconds", 0)) {
    // Just serve, for profiling a client by hand.
    std::printf("serving %s for %llu s\n", url.c_str(),
                static_cast<unsigned long long>(serve_seconds));
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(serve_seconds));
    return 0;
  }
  const double bytes = static_cast<double>(size_mib) * 1048576.0;

  double best_curl = 1e9, best_ours = 1e9, best_curl_synced = 1e9;
  double least_cpu_curl = 1e9, least_cpu_ours = 1e9;
  long peak_rss_kib = 0;
  for (uint64_t r = 0; r < runs; ++r) {
    // Each run starts with the previous output gone and flushed, so write-back of one program's
    // file never lands on the other's clock; the order alternates between runs.
    auto timed = [&](bool is_curl) {
      const std::filesystem::path out = dir / (is_curl ? "curl.out" : "ours.out");
      RemoveQuietly(out);
      sync();
      if (is_curl) return RunToEnd({"curl", "-s", "-o", out.string(), url}, dir);
      return RunToEnd({ctl, "download", url, out.string(), "--sha256", big_sha}, dir);
    };
    ChildRun curl, ours;
    // quellixctl makes its file durable before it is moved into place; curl leaves it to the
    // page cache. The same flush after curl's run tells the two costs apart.
    double synced = 0;
    if (r % 2 == 0) {
      curl = timed(true);
      synced = curl.seconds + RunToEnd({"sync", (dir / "curl.out").string()}, dir).seconds;
      ours = timed(false);
    } else {
      ours = timed(false);
      curl = timed(true);
      synced = curl.seconds + RunToEnd({"sync", (dir / "curl.out").string()}, dir).seconds;
    }
    if (!curl.exited_ok || !ours.exited_ok) {
      std::fprintf(stderr, "run %llu failed (curl %d, quellixctl %d)\n",
                   static_cast<unsigned long long>(r), curl.exited_ok, ours.exited_ok);
      return 1;
    }
    best_curl = std::min(best_curl, curl.seconds);
    best_ours = std::min(best_ours, ours.seconds);
    best_curl_synced = std::min(best_curl_synced, synced);
    least_cpu_curl = std::min(least_cpu_curl, curl.cpu_seconds);
    least_cpu_ours = std::min(least_cpu_ours, ours.cpu_seconds);
    peak_rss_kib = std::max(peak_rss_kib, ours.peak_rss_kib);
    std::printf(
        "run %llu: curl %.3f s (%.3f s with its file flushed), quellixctl %.3f s, quellixctl peak "
        "RSS %.1f MiB\n",
        static_cast<unsigned long long>(r), curl.seconds, synced, ours.seconds,
        ours.peak_rss_kib / 1024.0);
  }
  const bool file_ok = quellix::ComputeFileSha256(dir / "ours.out") == big_sha;
  RemoveQuietly(dir / "curl.out");
  RemoveQuietly(dir / "ours.out");
  const double ratio = best_curl / best_ours;
  std::printf("throughput: curl %.0f MiB/s, quellixctl %.0f MiB/s, ratio %.3f (goal >= 0.95)\n",
              bytes / 1048576.0 / best_curl, bytes / 1048576.0 / best_ours, ratio);
  // The check is part of the download (the digest grows with every chunk written), so the whole
  // of it is timed against curl's plain transfer.
  const double check_ratio = best_ours / best_curl;
  std::printf("download + SHA-256 check: %.3f s, curl alone %.3f s, ratio %.3f (goal <= 1.05)\n",
              best_ours, best_curl, check_ratio);
  std::printf("  against curl with its file flushed to disk (%.3f s): ratio %.3f\n",
              best_curl_synced, best_ours / best_curl_synced);
  // On a busy machine the wall times follow the CPU each program needs.
  std::printf("  CPU time (user + system): quellixctl %.3f s, curl %.3f s, ratio %.3f\n",
              least_cpu_ours, least_cpu_curl, least_cpu_ours / least_cpu_curl);
  std::printf("peak RSS of quellixctl download: %.1f MiB for %llu MiB (goal < 32 MiB)\n",
              peak_rss_kib / 1024.0, static_cast<unsigned long long>(size_mib));
  std::printf("downloaded file SHA-256 %s\n", file_ok ? "matches" : "DIFFERS");
  goals_met =
      goals_met && ratio >= 0.95 && check_ratio <= 1.05 && peak_rss_kib < 32 * 1024 && file_ok;
  RemoveQuietly(big);

  // ---- 3: SIGKILL and resume ------------------------------------------------------------------
  const std::filesystem::path kill_file = dir / "kill.bin";
  if (!MakeFile(kill_file, kill_size_mib, 2)) return 1;
  const std::string kill_sha = quellix::ComputeFileSha256(kill_file);
  // Paced so that every kill lands mid-transfer: the kills together cover about two thirds of
  // the file (each run lives 50-600 ms).
  const uint64_t rate = kill_size_mib * 1048576 * 2 / (kills + 4);
  server.Serve("/kill.bin", ServedFile::FromDisk(kill_file).Rate(rate));
  const std::string kill_url = server.Url("/kill.bin");
  const std::filesystem::path dest = dir / "killed.out";
  std::filesystem::path part = dest;
  part += ".part";
  std::mt19937 generator(static_cast<uint32_t>(seed));
  std::uniform_int_distribution<int> moment_ms(50, 600);
  int resumed_with_range = 0, reruns_with_part = 0, wrong_ranges = 0;
  uint64_t previous_part = 0;
  for (uint64_t k = 0; k < kills; ++k) {
    server.ClearRequests();
    const auto started = Clock::now();
    const pid_t pid = Spawn({ctl, "download", kill_url, dest.string(), "--sha256", kill_sha}, dir);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment_ms(generator)));
    kill(pid, SIGKILL);
    Reap(pid, started);
    // The rerun that follows this kill must ask for the bytes after the part file.
    std::error_code ec;
    const uint64_t part_size = std::filesystem::file_size(part, ec);
    const auto requests = server.Requests();
    std::string range;
    for (const auto& r : requests) {
      if (r.method == "GET") range = r.range;
    }
    // A rerun killed before its GET went out has nothing to check.
    const bool sent_get = std::any_of(requests.begin(), requests.end(),
                                      [](const auto& r) { return r.method == "GET"; });
    if (k > 0 && previous_part > 0 && sent_get) {
      ++reruns_with_part;
      const std::string expected = "bytes=" + std::to_string(previous_part) + "-";
      if (range == expected) {
        ++resumed_with_range;
      } else if (!range.empty() || !requests.empty()) {
        ++wrong_ranges;
        std::printf("kill %llu: expected Range %s, saw '%s'\n", static_cast<unsigned long long>(k),
                    expected.c_str(), range.c_str());
      }
    }
    previous_part = ec ? 0 : part_size;
    std::printf("kill %2llu: part file %llu bytes\n", static_cast<unsigned long long>(k),
                static_cast<unsigned long long>(previous_part));
  }
  server.ClearRequests();
  const ChildRun last =
      RunToEnd({ctl, "download", kill_url, dest.string(), "--sha256", kill_sha}, dir);
  std::string last_range;
  for (const auto& r : server.Requests()) {
    if (r.method == "GET") last_range = r.range;
  }
  if (previous_part > 0) {
    ++reruns_with_part;
    if (last_range == "bytes=" + std::to_string(previous_part) + "-") ++resumed_with_range;
  }
  const bool final_ok = last.exited_ok && quellix::ComputeFileSha256(dest) == kill_sha;
  std::printf(
      "SIGKILL run: %llu kills; %d reruns found a part file and sent a GET, %d of them resumed "
      "with a Range from its size, %d asked for another range; final SHA-256 %s\n",
      static_cast<unsigned long long>(kills), reruns_with_part, resumed_with_range, wrong_ranges,
      final_ok ? "right" : "WRONG");
  goals_met = goals_met && final_ok && wrong_ranges == 0 && resumed_with_range == reruns_with_part;

  server.Stop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::printf("%s\n", goals_met ? "all goals met" : "GOALS MISSED");
  return goals_met ? 0 : 1;
}
