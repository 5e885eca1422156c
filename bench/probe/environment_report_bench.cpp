// Times the environment report (gathering and writing its message) over an installed engine of
// 10,000 files with a full manifest, using the real probes of this machine. The report blocks the
// launcher window while it runs, so its budget is 30 ms (median). Prints the median and its ratio
// to that budget.
//
//   quellix_probe_bench [RUNS]      (default 21 runs after one warm-up run)
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/hash/sha256.h"
#include "launcher/bridge/page_messages.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/debug_stream.h"
#include "launcher/probe/cuda_capability.h"
#include "launcher/probe/environment_report.h"

namespace {

constexpr int kEngineFiles = 10000;  // including the program itself
constexpr double kBudgetMilliseconds = 30.0;

// CPU time of this thread: on a machine shared with other work, wall time also counts waiting.
double ThreadCpuMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

bool WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// engine/Quellix.exe plus 9,999 files spread over 100 folders, version and variant files, and a
// "checksums.txt" that lists every file with its real digest.
bool CreateInstalledEngine(const std::filesystem::path& base) {
  const std::filesystem::path engine = base / quellix::kEngineFolderName;
  std::error_code ec;
  std::filesystem::create_directories(engine, ec);
  std::string manifest;
  const auto add = [&](const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = engine / relative;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!WriteBytes(path, bytes)) return false;
    manifest += quellix::ComputeFileSha256(path) + "  " + relative + "\n";
    return true;
  };
  if (!add(quellix::kEngineProgramName, std::string(64 * 1024, 'Q'))) return false;
  for (int i = 1; i < kEngineFiles; ++i) {
    char relative[64];
    std::snprintf(relative, sizeof relative, "data/pack%02d/asset%05d.bin", i % 100, i);
    if (!add(relative, std::string(256 + i % 1024, static_cast<char>('a' + i % 26)))) return false;
  }
  return WriteBytes(engine / "checksums.txt", manifest) &&
         WriteBytes(engine / quellix::kVersionFileName, "1.2.0") &&
         WriteBytes(engine / quellix::kVariantFileName, "cuda12");
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 21;
  std::string pattern = (std::filesystem::temp_directory_path() / "quellix-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  const std::filesystem::path base = pattern;
  if (!CreateInstalledEngine(base)) {
    std::fprintf(stderr, "cannot create the engine tree under %s\n", base.c_str());
    return 1;
  }
  quellix::SetBaseDirectoryOverride(base);
  // The verification line goes to the debugger stream once per run: keep its elapsed figure to
  // show how much of the report the manifest check takes, and keep the output readable.
  std::vector<double> verification_ms;
  quellix::SetDebugStreamSinkForTesting([&](std::string_view line) {
    const size_t at = line.find("Elapsed: ");
    if (at != std::string_view::npos) {
      verification_ms.push_back(atof(std::string(line.substr(at + 9)).c_str()) / 1000.0);
    }
  });

  std::string report = quellix::BuildEnvironmentReportMessage(quellix::GatherEnvironmentReport(
      quellix::DefaultEnvironmentProbes()));  // warm-up: caches, libpci database
  verification_ms.clear();
  std::vector<double> milliseconds;
  std::vector<double> cpu_milliseconds;
  for (int i = 0; i < runs; ++i) {
    const double cpu_start = ThreadCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    report = quellix::BuildEnvironmentReportMessage(
        quellix::GatherEnvironmentReport(quellix::DefaultEnvironmentProbes()));
    const auto end = std::chrono::steady_clock::now();
    cpu_milliseconds.push_back(ThreadCpuMilliseconds() - cpu_start);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  quellix::SetDebugStreamSinkForTesting({});
  quellix::ClearBaseDirectoryOverride();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);

  std::sort(milliseconds.begin(), milliseconds.end());
  const double median = milliseconds[milliseconds.size() / 2];
  const bool installed = report.find("\"engineInstalled\":true") != std::string::npos;
  std::printf("environment report, %d-file engine, %d runs (CUDA driver %s)\n", kEngineFiles, runs,
              quellix::QueryCudaArchitecture() == 0 ? "absent or silent" : "present");
  std::printf("  engineInstalled: %s\n", installed ? "true" : "false (the tree did not verify)");
  std::printf("  min %.3f ms, median %.3f ms, max %.3f ms\n", milliseconds.front(), median,
              milliseconds.back());
  std::sort(cpu_milliseconds.begin(), cpu_milliseconds.end());
  const double cpu_median = cpu_milliseconds[cpu_milliseconds.size() / 2];
  std::printf("  thread CPU time: median %.3f ms, / budget = %.3f\n", cpu_median,
              cpu_median / kBudgetMilliseconds);
  std::sort(verification_ms.begin(), verification_ms.end());
  if (!verification_ms.empty()) {
    std::printf("  of which the metadata-mode manifest check: median %.3f ms\n",
                verification_ms[verification_ms.size() / 2]);
  }
  std::printf("  wall median / budget (%.0f ms) = %.3f  %s\n", kBudgetMilliseconds,
              median / kBudgetMilliseconds, median <= kBudgetMilliseconds ? "within" : "OVER");
  return installed ? 0 : 1;
}
