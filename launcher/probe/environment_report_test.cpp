/*
 * Tests the environment report and its install and staging checks against real files in a
 * temporary install, with the GPU, OS text, fingerprint and clock replaced by fixed probes.
 * CheckEngineInstalled first needs the program, version and variant files, then runs the manifest
 * verification and writes one result line, which each test catches from the debugger stream.
 * CheckStagingReady compares the staged version with the installed one and removes a stale staging
 * folder, optionally through a gate. GatherEnvironmentReport combines both checks with the machine
 * facts, so ExpectedReport builds its expected values from the same fixed probe values.
 */
#include "launcher/probe/environment_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "launcher/log/debug_stream.h"
#include "tests/support/comma_locale.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

using testing::TempInstall;
using testing::WriteFile;

// Every TestProbes fingerprint probe returns this value and every ExpectedReport copies it, so
// report equality needs no real device identity.
constexpr char kFingerprint[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Captures the debugger stream for one test.
class DebugStreamCapture {
 public:
  // Sends every debug-stream write into lines_ for as long as this object lives, so it must exist
  // before the code under test runs.
  DebugStreamCapture() {
    SetDebugStreamSinkForTesting([this](std::string_view text) { lines_.emplace_back(text); });
  }
  // The lambda captures this, so the empty sink must be installed before lines_ is destroyed;
  // otherwise later writes would reach a dead vector.
  ~DebugStreamCapture() { SetDebugStreamSinkForTesting({}); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

// The real manifest check and file system; fixed machine facts and a clock that advances by
// 1234.5678 microseconds per reading.
EnvironmentProbes TestProbes(GpuInfo gpu = {"NVIDIA", "NVIDIA GeForce RTX 4070", 89}) {
  // Starting from the default probes keeps the real manifest check and file access; only the four
  // machine-dependent probes are replaced.
  EnvironmentProbes probes = DefaultEnvironmentProbes();
  probes.detect_gpu = [gpu] { return gpu; };
  probes.os_version_text = [] { return std::string("Test OS (Build 1)"); };
  probes.device_fingerprint = [] { return std::string(kFingerprint); };
  // The mutable capture keeps the reading between calls: the first call returns 1239567 ns and the
  // second 2474134 ns. Any two consecutive readings therefore differ by 1234567 ns, which the
  // verification line shows as 1234 us and 1.234 ms.
  probes.monotonic_now = [reading = std::chrono::nanoseconds(5000)]() mutable {
    reading += std::chrono::nanoseconds(1234567);
    return reading;
  };
  return probes;
}

// An installed engine: program of the given size, version and variant files, and a manifest
// listing the program.
void InstallEngine(const TempInstall& install, size_t program_size, const char* version = "1.2.9",
                   const char* variant = "cuda12") {
  const auto engine = install / "engine";
  // The program's size is what the install check's size threshold is tested with; its content
  // matters only for the digest below.
  WriteFile(engine / "Quellix.exe", std::string(program_size, 'x'));
  if (version) WriteFile(engine / "version.txt", version);
  if (variant) WriteFile(engine / "variant.txt", variant);
  // The manifest line is the real digest of the program just written, two spaces, then the
  // relative name, so an untouched install verifies as PASS.
  WriteFile(engine / "checksums.txt",
            ComputeFileSha256(engine / "Quellix.exe") + "  Quellix.exe\n");
}

// Writes a staged program with no manifest; a null version leaves out the staged version file.
void StageEngine(const TempInstall& install, const char* version) {
  WriteFile(install / "engine_staging" / "Quellix.exe", std::string(20000, 's'));
  if (version) WriteFile(install / "engine_staging" / "version.txt", version);
}

// Fills in the fields the test probes fix (fingerprint, OS text, launcher version), so each test
// states only the GPU, install and staging outcomes.
EnvironmentReport ExpectedReport(GpuInfo gpu, bool installed, const char* variant, bool staged,
                                 const char* version) {
  EnvironmentReport report;
  report.gpu = std::move(gpu);
  report.device_fingerprint = kFingerprint;
  report.os_version = "Test OS (Build 1)";
  report.engine_installed = installed;
  report.engine_variant = variant;
  report.staging_ready = staged;
  report.current_version = version;
  report.launcher_version = kLauncherVersion;
  return report;
}

TEST(EnvironmentReport, NoEngineFolderAtAll) {
  TempInstall install;
  DebugStreamCapture debug;
  EXPECT_EQ(
      GatherEnvironmentReport(TestProbes()),
      ExpectedReport({"NVIDIA", "NVIDIA GeForce RTX 4070", 89}, false, "unknown", false, "0.0.0"));
  // With no engine folder, the install check stops before verification, so no integrity line is
  // written.
  EXPECT_TRUE(debug.lines().empty());
}

TEST(EnvironmentReport, InstallationCheck) {
  const struct {
    const char* name;
    size_t program_size;
    const char* version;
    const char* variant;
    const char* manifest;  // nullptr keeps the generated one; "" removes it
    bool installed;
    const char* verification;  // expected debugger line's result, nullptr for no line
  } cases[] = {
      {"complete install", 10241, "1.2.9", "cuda12", nullptr, true, "PASS"},
      {"program of exactly 10240 bytes", 10240, "1.2.9", "cuda12", nullptr, false, nullptr},
      {"empty program", 0, "1.2.9", "cuda12", nullptr, false, nullptr},
      {"variant file missing", 10241, "1.2.9", nullptr, nullptr, false, nullptr},
      {"version file missing", 10241, nullptr, "cuda12", nullptr, false, nullptr},
      {"manifest missing", 10241, "1.2.9", "cuda12", "", false, "FAIL"},
      {"manifest lists a missing file", 10241, "1.2.9", "cuda12",
       "00  Quellix.exe\n00  bin/missing.dll\n", false, "FAIL"},
      {"wrong digests pass the metadata check", 10241, "1.2.9", "cuda12", "0000  Quellix.exe\n",
       true, "PASS"},
  };
  // Each case gets its own install folder and capture, so files and log lines cannot leak from one
  // case into the next.
  for (const auto& c : cases) {
    TempInstall install;
    DebugStreamCapture debug;
    InstallEngine(install, c.program_size, c.version, c.variant);
    // For the manifest column, null keeps the generated file, an empty string deletes it, and any
    // other text overwrites it.
    if (c.manifest != nullptr && *c.manifest == '\0') {
      std::filesystem::remove(install / "engine" / "checksums.txt");
    } else if (c.manifest != nullptr) {
      WriteFile(install / "engine" / "checksums.txt", c.manifest);
    }
    // The program must be larger than 10240 bytes, and both the version and variant files must
    // exist. If not, the check fails with no log line, because these checks run before
    // verification. Only after they pass does the manifest decide. In metadata mode, a listed file
    // that is absent fails, while wrong digests still pass.
    EXPECT_EQ(CheckEngineInstalled(TestProbes()), c.installed) << c.name;
    if (c.verification == nullptr) {
      EXPECT_TRUE(debug.lines().empty()) << c.name;
    } else {
      // Every check that reaches verification writes exactly one line, and its elapsed time comes
      // from two clock readings 1234567 ns apart.
      ASSERT_EQ(debug.lines().size(), 1u) << c.name;
      EXPECT_EQ(debug.lines()[0],
                std::string("[Launcher Host] Engine integrity verification completed. Result: ") +
                    c.verification + ", Mode: FAST_METADATA, Elapsed: 1234 us (1.234 ms)\n")
          << c.name;
    }
  }
}

TEST(EnvironmentReport, VerificationRunsInMetadataModeOnTheEngineFolder) {
  TempInstall install;
  DebugStreamCapture debug;
  InstallEngine(install, 20000);
  EnvironmentProbes probes = TestProbes();
  std::vector<std::pair<std::filesystem::path, bool>> calls;
  // The replaced verifier records its arguments. A single call on install/engine with full_hash
  // false is the mode the log names FAST_METADATA.
  probes.verify_checksums = [&](const std::filesystem::path& folder, bool full_hash) {
    calls.emplace_back(folder, full_hash);
    return true;
  };
  // The readings are 999 ns apart, under one microsecond, so both figures show zero: 0 us and
  // 0.000 ms, with no rounding up to 0.001.
  probes.monotonic_now = [reading = std::chrono::nanoseconds(0)]() mutable {
    reading += std::chrono::nanoseconds(999);  // under a microsecond
    return reading;
  };
  EXPECT_TRUE(CheckEngineInstalled(probes));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].first, install / "engine");
  EXPECT_FALSE(calls[0].second);
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_NE(debug.lines()[0].find("Result: PASS, Mode: FAST_METADATA, Elapsed: 0 us (0.000 ms)\n"),
            std::string::npos);
}

// The window toolkit may have switched the process to the user's locale; the log keeps a dot.
TEST(EnvironmentReport, VerificationLineUnderACommaLocale) {
  TempInstall install;
  DebugStreamCapture debug;
  InstallEngine(install, 10241);
  // Switches the process to a locale whose decimal separator is a comma. The expected "1.234"
  // shows that the milliseconds are formatted regardless of locale.
  testing::CommaLocale locale;
  // Fails instead of skipping when the locale is not available, and prints how to install it.
  ASSERT_TRUE(locale.active()) << testing::CommaLocale::kHowToInstall;
  EXPECT_TRUE(CheckEngineInstalled(TestProbes()));
  ASSERT_EQ(debug.lines().size(), 1u);
  EXPECT_NE(debug.lines()[0].find("Elapsed: 1234 us (1.234 ms)\n"), std::string::npos)
      << debug.lines()[0];
}

TEST(EnvironmentReport, InstallCheckFollowsSymbolicLinks) {
  TempInstall install;
  DebugStreamCapture debug;
  // The 10-byte program alone would fail the size check. The symbolic link below points to a
  // 10241-byte file and passes, so the size is taken from the link's target.
  InstallEngine(install, 10);
  WriteFile(install / "real-engine.bin", std::string(10241, 'r'));
  std::filesystem::remove(install / "engine" / "Quellix.exe");
  std::filesystem::create_symlink(install / "real-engine.bin", install / "engine" / "Quellix.exe");
  EXPECT_TRUE(CheckEngineInstalled(TestProbes()));

  // With the target gone the link dangles, and the check reports not installed.
  std::filesystem::remove(install / "real-engine.bin");  // now dangling
  EXPECT_FALSE(CheckEngineInstalled(TestProbes()));
}

TEST(EnvironmentReport, StagingCheck) {
  const struct {
    const char* name;
    const char* installed;  // nullptr: no engine version file
    const char* staged;     // nullptr: no staged version file
    bool staged_program;
    bool ready;
    bool folder_kept;
  } cases[] = {
      {"staged 1.3.0 over 1.2.9", "1.2.9", "1.3.0", true, true, true},
      {"staged equal", "1.2.9", "1.2.9", true, false, false},
      {"staged older", "1.2.9", "1.2.8", true, false, false},
      {"staged version file empty", "1.2.9", "", true, false, false},
      {"staged version file missing", "1.2.9", nullptr, true, false, false},
      {"staged v1.2.9 equals 1.2.9", "1.2.9", "v1.2.9", true, false, false},
      {"nothing installed, anything staged is newer", nullptr, "0.0.1", true, true, true},
      {"staged 1.10.0 over 1.9.9", "1.9.9", "1.10.0", true, true, true},
      {"no staged program: folder left alone", "1.2.9", "1.0.0", false, false, true},
  };
  for (const auto& c : cases) {
    TempInstall install;
    if (c.installed) WriteFile(install / "engine" / "version.txt", c.installed);
    WriteFile(install / "engine_staging" / "data" / "pak0.bin", "payload");
    if (c.staged) WriteFile(install / "engine_staging" / "version.txt", c.staged);
    if (c.staged_program) WriteFile(install / "engine_staging" / "Quellix.exe", "program");
    // Readiness needs a staged program and a staged version newer than the installed one. Versions
    // compare numerically by component, so 1.10.0 beats 1.9.9, and a leading v is ignored. An
    // empty or missing staged version is never ready, and a missing installed version loses to any
    // staged one.
    EXPECT_EQ(CheckStagingReady(), c.ready) << c.name;
    // A staged program that is not ready gets the whole staging folder deleted, data included.
    // With no staged program the folder stays.
    EXPECT_EQ(std::filesystem::exists(install / "engine_staging"), c.folder_kept) << c.name;
  }
}

TEST(EnvironmentReport, StaleStagingIsRemovedOnlyThroughTheGate) {
  for (const bool gate_allows : {false, true}) {
    TempInstall install;
    WriteFile(install / "engine" / "version.txt", "1.2.9");
    WriteFile(install / "engine_staging" / "version.txt", "1.2.9");
    WriteFile(install / "engine_staging" / "Quellix.exe", "program");
    int asked = 0;
    // The gate receives the removal as a callback, and the folder goes only if the gate calls it.
    // The counter shows the gate is asked exactly once for stale staging.
    const StagingRemovalGate gate = [&](const std::function<void()>& remove) {
      ++asked;
      if (gate_allows) remove();
      return gate_allows;
    };
    // Equal versions make the staging stale, so the result is false whether or not the gate
    // removes it.
    EXPECT_FALSE(CheckStagingReady(gate));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(std::filesystem::exists(install / "engine_staging"), !gate_allows) << gate_allows;
  }
}

TEST(EnvironmentReport, FullReportOverAnInstallWithAStagedUpdate) {
  TempInstall install;
  DebugStreamCapture debug;
  InstallEngine(install, 10241, "1.2.9", "cuda12");
  StageEngine(install, "1.3.0");
  EXPECT_EQ(GatherEnvironmentReport(TestProbes({"AMD", "AMD Radeon RX 7900 XTX", 0})),
            ExpectedReport({"AMD", "AMD Radeon RX 7900 XTX", 0}, true, "cuda12", true, "1.2.9"));
  // A ready staging is kept for the update, program included.
  EXPECT_TRUE(std::filesystem::exists(install / "engine_staging" / "Quellix.exe"));
  // The one line comes from the install check's verification; the staging check adds none here.
  EXPECT_EQ(debug.lines().size(), 1u);
}

TEST(EnvironmentReport, StaleStagingIsDeletedByTheReport) {
  TempInstall install;
  DebugStreamCapture debug;
  InstallEngine(install, 10241, "1.3.0", "cuda12");
  StageEngine(install, "1.3.0");
  const EnvironmentReport report = GatherEnvironmentReport(TestProbes());
  EXPECT_FALSE(report.staging_ready);
  EXPECT_EQ(report.current_version, "1.3.0");
  // The report removes stale staging itself while still reporting the installed version.
  EXPECT_FALSE(std::filesystem::exists(install / "engine_staging"));
}

// Machine text is carried as it is; the page's message escapes it.
TEST(EnvironmentReport, MachineTextIsCarriedAsItIs) {
  // Quotes, backslashes, a tab and a control byte must come through unchanged in the report's GPU,
  // variant and version fields.
  TempInstall install;
  DebugStreamCapture debug;
  InstallEngine(install, 10241, "1.2\"9\\", "cu\"da\\12");
  const GpuInfo gpu{"NVIDIA", "GeForce \"Founders\" C:\\GPU\t\x01", 0};
  const EnvironmentReport report = GatherEnvironmentReport(TestProbes(gpu));
  EXPECT_EQ(report.gpu, gpu);
  EXPECT_EQ(report.engine_variant, "cu\"da\\12");
  EXPECT_EQ(report.current_version, "1.2\"9\\");
}

TEST(EnvironmentReport, DefaultProbesDescribeThisMachine) {
  TempInstall install;
  // Runs the real probes on this machine. Only the engine fields are predictable, since the
  // temporary install has no engine; the machine facts just have to be non-empty.
  const EnvironmentReport report = GatherEnvironmentReport(DefaultEnvironmentProbes());
  EXPECT_EQ(report.launcher_version, kLauncherVersion);
  EXPECT_FALSE(report.engine_installed);
  EXPECT_EQ(report.current_version, "0.0.0");
  EXPECT_FALSE(report.gpu.vendor.empty());
  EXPECT_FALSE(report.os_version.empty());
}

}  // namespace
}  // namespace quellix
