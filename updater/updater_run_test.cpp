// Whole runs of the updater in this process: real folders, real files, real child processes as the
// launcher to wait for, and a real (script) launcher that gets started. The clock is a fake one
// unless a test waits for a real process to end.
#include "updater/updater_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "updater/updater_test_fixtures.h"

namespace quellix::updater {
namespace {

using testing::PrintTo;

using std::chrono::milliseconds;
using testing::ChildProcess;
using testing::DigestOf;
using testing::ManifestLine;
using testing::ReadFile;
using testing::SnapshotTree;
using testing::WriteFile;

// A staging folder with a new launcher (a script that reports its start) and a resource in a
// subfolder, and an installation with the old files, a file of the user's and a version file.
class Scenario {
 public:
  // Staging gets an executable launcher script and resources/page.bin; the installation gets old
  // copies of both, plus user-settings.ini and launcher_version.txt at "1.0.0". Staging has
  // neither of the last two, so an overlay copy must keep the settings file, and only the
  // --version argument can change the version file.
  Scenario() {
    WriteFile(staging() / "QuellixLauncher", testing::LauncherScript(marker()));
    testing::MakeExecutable(staging() / "QuellixLauncher");
    WriteFile(staging() / "resources" / "page.bin", "new page");
    WriteFile(dest() / "QuellixLauncher", "old launcher");
    WriteFile(dest() / "resources" / "page.bin", "old page");
    WriteFile(dest() / "user-settings.ini", "keep me");
    WriteFile(dest() / "launcher_version.txt", "1.0.0");
  }

  // A started launcher writes its marker a moment later; wait for it so that it neither writes
  // into a folder being removed nor goes unchecked.
  ~Scenario() {
    // The log is read first, and the marker is awaited only when the run logged a successful
    // launch. Runs that failed earlier, or failed to start the launcher, skip the wait, because no
    // marker will ever appear.
    const auto lines = LogLines();
    if (std::find(lines.begin(), lines.end(), "Successfully launched new QuellixLauncher") !=
        lines.end()) {
      EXPECT_TRUE(LauncherStarted());
    }
  }
  Scenario(const Scenario&) = delete;
  Scenario& operator=(const Scenario&) = delete;

  // All four paths sit under this scenario's own temporary folder, so parallel or repeated tests
  // never see each other's files.
  std::filesystem::path staging() const { return dir_ / "staging"; }
  std::filesystem::path dest() const { return dir_ / "install"; }
  std::filesystem::path marker() const { return dir_ / "launched.txt"; }
  std::filesystem::path log_path() const { return dir_ / "updater.log"; }

  // Lists every file now in the staging folder with its digest.
  void WriteManifest() const {
    // Digests are taken when this is called, so tests that change staging files before running
    // must call it afterwards. Folders are skipped because only files carry digests. Paths are
    // relative with forward slashes, e.g. "resources/page.bin". checksums.txt is written after the
    // snapshot, so the first call does not list it.
    std::string manifest;
    for (const auto& [relative, content] : SnapshotTree(staging())) {
      if (content != "<dir>") manifest += ManifestLine(DigestOf(staging() / relative), relative);
    }
    WriteFile(staging() / "checksums.txt", manifest);
  }

  // With the defaults the command line is complete: mode "launcher", pid 0 and version 2.0.0. An
  // empty version leaves out the --version argument altogether, rather than passing it with an
  // empty value.
  std::vector<std::string> Args(const std::string& mode = "launcher", const std::string& pid = "0",
                                const std::string& version = "2.0.0") const {
    std::vector<std::string> args = {"QuellixUpdater", "--mode=" + mode, "--target-pid=" + pid,
                                     "--staging-dir=" + staging().string(),
                                     "--dest-dir=" + dest().string()};
    if (!version.empty()) args.push_back("--version=" + version);
    return args;
  }

  int Run(const std::vector<std::string>& args, IClock* clock) {
    // The snapshot is taken at run time, not at construction, so changes a test makes to the
    // installation before running count as the "before" state.
    installed_before_ = SnapshotTree(dest());
    UpdaterSettings settings;
    // WaitsForTheLauncherToExit passes a null clock here and relies on the updater's real clock.
    settings.log_path = log_path();
    settings.clock = clock;
    return RunUpdater(args, settings);
  }

  // These five lines open every run's log, even when arguments are missing; absent values are
  // logged as empty text after the label.
  std::vector<std::string> StartLines(const std::string& mode, const std::string& pid) const {
    return {"--- Quellix Updater Started ---", "Mode: " + mode, "Target PID: " + pid,
            "Staging Dir: " + staging().string(), "Dest Dir: " + dest().string()};
  }

  // The lines of a run that passed verification and started the launcher.
  std::vector<std::string> SuccessLines(const std::string& pid, const std::string& version,
                                        std::vector<std::string> wait_lines = {}) const {
    // Order: start lines, any wait lines, verification, copy, the version line, launch, finish.
    // For example, SuccessLines("0", "") yields 11 lines and SuccessLines("0", "2.0.0") yields 12.
    std::vector<std::string> lines = StartLines("launcher", pid);
    lines.insert(lines.end(), wait_lines.begin(), wait_lines.end());
    for (const char* line :
         {"Verifying staging files integrity...", "Integrity check passed.",
          "Executing launcher update...", "Successfully copied new launcher files."}) {
      lines.push_back(line);
    }
    // The version line is expected only for a non-empty version.
    // VersionFileThatCannotBeWrittenIsNotReportedAsWritten passes "" here for that reason, even
    // though its run does get a version.
    if (!version.empty()) {
      lines.push_back("Successfully wrote launcher version " + version +
                      " to launcher_version.txt");
    }
    lines.push_back("Successfully launched new QuellixLauncher");
    lines.push_back("--- Quellix Updater Finished ---");
    return lines;
  }

  std::vector<std::string> LogLines() const { return testing::ReadLogLines(log_path()); }

  // The installation after a successful copy: the old files overlaid by the staged ones.
  std::map<std::string, std::string> ExpectedUpdatedInstall(const std::string& version) const {
    // The staging snapshot includes checksums.txt and "<dir>" entries, so the manifest is expected
    // to be copied into the installation too. Files the staging folder lacks, such as
    // user-settings.ini, keep their old content. With an empty version, launcher_version.txt stays
    // "1.0.0".
    std::map<std::string, std::string> expected = installed_before_;
    for (const auto& [relative, content] : SnapshotTree(staging())) expected[relative] = content;
    if (!version.empty()) expected["launcher_version.txt"] = version;
    return expected;
  }
  const std::map<std::string, std::string>& installed_before() const { return installed_before_; }

  bool LauncherStarted() const {
    std::string content;
    // The script writes the number of arguments it got, so "started 0" also shows that the
    // launcher was started with no arguments.
    return testing::WaitForFileContent(marker(), &content) && content == "started 0\n";
  }

 private:
  testing::TempDir dir_;
  std::map<std::string, std::string> installed_before_;
};

TEST(UpdaterRunTest, FullUpdate) {
  Scenario s;
  s.WriteManifest();
  const auto staged = SnapshotTree(s.staging());
  testing::ManualClock clock;

  // With pid 0 there is no wait, so the only sleep is the single 500 ms pause before verification.
  EXPECT_EQ(s.Run(s.Args(), &clock), kExitSuccess);
  EXPECT_EQ(s.LogLines(), s.SuccessLines("0", "2.0.0"));
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall("2.0.0"));
  EXPECT_EQ(ReadFile(s.dest() / "user-settings.ini"), "keep me");
  // Verification and copying only read from the staging folder; even checksums.txt stays in place.
  EXPECT_EQ(SnapshotTree(s.staging()), staged) << "the staging folder is left as it was";
  EXPECT_TRUE(s.LauncherStarted());
  EXPECT_EQ(clock.Sleeps(), std::vector<milliseconds>{milliseconds(500)});
}

TEST(UpdaterRunTest, WithoutVersionTheVersionFileIsLeftAlone) {
  Scenario s;
  s.WriteManifest();
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args("launcher", "0", ""), &clock), kExitSuccess);
  EXPECT_EQ(s.LogLines(), s.SuccessLines("0", ""));
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall(""));
  EXPECT_EQ(ReadFile(s.dest() / "launcher_version.txt"), "1.0.0");
  EXPECT_TRUE(s.LauncherStarted());
}

TEST(UpdaterRunTest, VersionFileHoldsTheLowByteOfEachCharacter) {
  Scenario s;
  s.WriteManifest();
  testing::ManualClock clock;
  // U+00E9 is one byte in the file; U+20AC (euro sign) keeps only its low byte 0xAC.
  EXPECT_EQ(s.Run(s.Args("launcher", "0", "2.0-\xC3\xA9\xE2\x82\xAC"), &clock), kExitSuccess);
  // The version argument arrives as UTF-8, and the file keeps one byte per decoded character.
  EXPECT_EQ(ReadFile(s.dest() / "launcher_version.txt"), "2.0-\xE9\xAC");
}

TEST(UpdaterRunTest, VersionFileThatCannotBeWrittenIsNotReportedAsWritten) {
  Scenario s;
  s.WriteManifest();
  // Opens fine, but every write fails with "no space left".
  std::filesystem::remove(s.dest() / "launcher_version.txt");
  std::filesystem::create_symlink("/dev/full", s.dest() / "launcher_version.txt");
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args(), &clock), kExitSuccess);
  // The exit code is still success, and the run goes on to start the launcher; only the version
  // line is missing.
  EXPECT_EQ(s.LogLines(), s.SuccessLines("0", ""));
  EXPECT_TRUE(s.LauncherStarted());
}

struct ArgumentCase {
  const char* name;
  std::function<std::vector<std::string>(const Scenario&)> args;
  // In the staging and dest positions, "S" and "D" are replaced by the scenario's real paths,
  // which a case list built before any Scenario exists cannot know.
  std::vector<std::string> start_values;  // mode, pid, staging, dest as logged ("" when absent)
};

class MissingArgumentsTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(MissingArgumentsTest, LogsTheStartLinesAndStops) {
  Scenario s;
  s.WriteManifest();
  testing::ManualClock clock;
  const std::vector<std::string> args = GetParam().args(s);
  const auto& v = GetParam().start_values;

  // Each case logs the five start lines and then the error, and stops before any wait,
  // verification or copy.
  EXPECT_EQ(s.Run(args, &clock), kExitFailure);
  const std::string staging = v[2] == "S" ? s.staging().string() : v[2];
  const std::string dest = v[3] == "D" ? s.dest().string() : v[3];
  EXPECT_EQ(s.LogLines(),
            (std::vector<std::string>{"--- Quellix Updater Started ---", "Mode: " + v[0],
                                      "Target PID: " + v[1], "Staging Dir: " + staging,
                                      "Dest Dir: " + dest, "Error: Missing required arguments."}));
  EXPECT_EQ(SnapshotTree(s.dest()), s.installed_before());
  // An empty sleep list shows the argument check comes before both the wait for the target process
  // and the 500 ms pause.
  EXPECT_TRUE(clock.Sleeps().empty()) << "no wait and no pause";
}

// Drops the argument with the given prefix from a complete command line.
std::vector<std::string> Without(const Scenario& s, std::string_view prefix) {
  // Matching is by prefix, so the whole "--name=value" argument is dropped, and only when its case
  // matches exactly.
  std::vector<std::string> args = s.Args();
  std::erase_if(args, [&](const std::string& a) { return a.starts_with(prefix); });
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingArgumentsTest,
    ::testing::Values(
        ArgumentCase{"NoArgumentsAtAll",
                     [](const Scenario&) { return std::vector<std::string>{"QuellixUpdater"}; },
                     {"", "", "", ""}},
        ArgumentCase{
            "NoMode", [](const Scenario& s) { return Without(s, "--mode="); }, {"", "0", "S", "D"}},
        ArgumentCase{"NoPid",
                     [](const Scenario& s) { return Without(s, "--target-pid="); },
                     {"launcher", "", "S", "D"}},
        ArgumentCase{"EmptyPid",
                     [](const Scenario& s) {
                       // An argument that is present but has an empty value logs and fails exactly
                       // like one that is absent.
                       auto args = Without(s, "--target-pid=");
                       args.push_back("--target-pid=");
                       return args;
                     },
                     {"launcher", "", "S", "D"}},
        ArgumentCase{"NoStaging",
                     [](const Scenario& s) { return Without(s, "--staging-dir="); },
                     {"launcher", "0", "", "D"}},
        ArgumentCase{"NoDest",
                     [](const Scenario& s) { return Without(s, "--dest-dir="); },
                     {"launcher", "0", "S", ""}},
        ArgumentCase{"ModePrefixInOtherCase",
                     [](const Scenario& s) {
                       // Argument names are matched case-sensitively, so "--Mode=launcher" is
                       // ignored and the mode is logged as empty.
                       auto args = Without(s, "--mode=");
                       args.push_back("--Mode=launcher");
                       return args;
                     },
                     {"", "0", "S", "D"}}),
    testing::CaseName());

class NoWaitPidTest : public ::testing::TestWithParam<const char*> {};

TEST_P(NoWaitPidTest, GoesStraightToThePauseAndVerification) {
  Scenario s;
  s.WriteManifest();
  testing::ManualClock clock;

  // Each value is logged verbatim as the target pid, yet none of "0", "abc", "-0" or " 0x1F"
  // starts a wait; only the 500 ms pause is slept.
  EXPECT_EQ(s.Run(s.Args("launcher", GetParam()), &clock), kExitSuccess);
  EXPECT_EQ(s.LogLines(), s.SuccessLines(GetParam(), "2.0.0"));
  EXPECT_EQ(clock.Sleeps(), std::vector<milliseconds>{milliseconds(500)});
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall("2.0.0"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoWaitPidTest, ::testing::Values("0", "abc", "-0", " 0x1F"));

TEST(UpdaterRunTest, WaitsForTheLauncherToExit) {
  Scenario s;
  s.WriteManifest();
  // A live child stands in for the old launcher; with the real clock, the updater's wait has to
  // outlast it.
  ChildProcess launcher(milliseconds(300));
  const std::string pid = std::to_string(launcher.pid());

  // The real clock: the wait has to last until the process really ends.
  EXPECT_EQ(s.Run(s.Args("launcher", pid), nullptr), kExitSuccess);
  // This is checked after the run, but it fails only if the updater stopped waiting while the
  // child still existed.
  EXPECT_TRUE(launcher.HasEnded()) << "the update went on before the launcher had exited";
  EXPECT_EQ(s.LogLines(), s.SuccessLines(pid, "2.0.0",
                                         {"Waiting for target process " + pid + " to exit...",
                                          "Target process exited or wait timeout reached."}));
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall("2.0.0"));
  EXPECT_TRUE(s.LauncherStarted());
}

TEST(UpdaterRunTest, LauncherThatOutlivesTheWaitDoesNotStopTheUpdate) {
  Scenario s;
  s.WriteManifest();
  // A child far longer-lived than the updater's wait, so the wait has to give up on its timeout.
  ChildProcess launcher(milliseconds(600000));
  const std::string pid = std::to_string(launcher.pid());
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args("launcher", pid), &clock), kExitSuccess);
  EXPECT_FALSE(launcher.HasEnded());
  // On the manual clock the wait gives up after 30000 ms, then the pause adds 500 ms, totalling
  // 30500 ms. The log still reads "exited or wait timeout reached", so the two outcomes look the
  // same there.
  EXPECT_EQ(clock.TotalSlept(), milliseconds(30000 + 500)) << "30 s wait, then the pause";
  EXPECT_EQ(s.LogLines(), s.SuccessLines(pid, "2.0.0",
                                         {"Waiting for target process " + pid + " to exit...",
                                          "Target process exited or wait timeout reached."}));
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall("2.0.0"));
}

TEST(UpdaterRunTest, LauncherAlreadyGone) {
  Scenario s;
  s.WriteManifest();
  pid_t gone;
  {
    // The child is reaped inside this scope, so its pid no longer names a running child when the
    // updater is given it.
    ChildProcess launcher(milliseconds(0));
    gone = launcher.pid();
    launcher.Reap();
  }
  const std::string pid = std::to_string(gone);
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args("launcher", pid), &clock), kExitSuccess);
  EXPECT_EQ(s.LogLines(),
            s.SuccessLines(pid, "2.0.0", {"Failed to open target process or already exited."}));
  EXPECT_EQ(clock.Sleeps(), std::vector<milliseconds>{milliseconds(500)});
}

TEST(UpdaterRunTest, ModeIsCheckedAfterVerification) {
  Scenario s;
  s.WriteManifest();
  testing::ManualClock clock;

  // The mode is compared case-sensitively, and only after verification has passed, so "Launcher"
  // gets through integrity checking and only then fails, with nothing copied and no launcher
  // started.
  EXPECT_EQ(s.Run(s.Args("Launcher"), &clock), kExitFailure);
  std::vector<std::string> expected = s.StartLines("Launcher", "0");
  expected.push_back("Verifying staging files integrity...");
  expected.push_back("Integrity check passed.");
  expected.push_back("Error: Unsupported update mode: Launcher");
  EXPECT_EQ(s.LogLines(), expected);
  EXPECT_EQ(SnapshotTree(s.dest()), s.installed_before());
  EXPECT_FALSE(std::filesystem::exists(s.marker()));
}

struct VerificationFailureCase {
  const char* name;
  // Spoils the staging folder after its manifest was written; returns the "[Verify] " lines.
  std::function<std::vector<std::string>(const Scenario&)> spoil;
};

class VerificationFailureTest : public ::testing::TestWithParam<VerificationFailureCase> {};

TEST_P(VerificationFailureTest, LeavesTheInstallationUntouched) {
  Scenario s;
  s.WriteManifest();
  // Spoiling happens after WriteManifest, so the manifest still describes the unspoiled staging
  // folder.
  const std::vector<std::string> verify_lines = GetParam().spoil(s);
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args(), &clock), kExitFailure);
  std::vector<std::string> expected = s.StartLines("launcher", "0");
  expected.push_back("Verifying staging files integrity...");
  expected.insert(expected.end(), verify_lines.begin(), verify_lines.end());
  expected.push_back("Error: Integrity check failed. Aborting update.");
  EXPECT_EQ(s.LogLines(), expected);
  EXPECT_EQ(SnapshotTree(s.dest()), s.installed_before());
  EXPECT_FALSE(std::filesystem::exists(s.marker()));
}

// New lines go after the generated ones, so the valid entries remain and only the appended ones
// can fail.
void AppendToManifest(const Scenario& s, const std::string& lines) {
  WriteFile(s.staging() / "checksums.txt", ReadFile(s.staging() / "checksums.txt") + lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VerificationFailureTest,
    ::testing::Values(
        VerificationFailureCase{"NoManifest",
                                [](const Scenario& s) {
                                  // A missing manifest fails verification outright rather than
                                  // letting it pass with nothing to check.
                                  std::filesystem::remove(s.staging() / "checksums.txt");
                                  return std::vector<std::string>{
                                      "[Verify] No checksums.txt found. Failing verification."};
                                }},
        VerificationFailureCase{"VersionFileWithWrongDigest",
                                [](const Scenario& s) {
                                  // version.txt is not in the generated manifest, so it is checked
                                  // only through the appended line, whose 64 zeros cannot match.
                                  // The log shows the expected digest before the actual one.
                                  WriteFile(s.staging() / "version.txt", "2.0.0");
                                  const std::string wrong(64, '0');
                                  AppendToManifest(s, ManifestLine(wrong, "version.txt"));
                                  return std::vector<std::string>{
                                      "[Verify] Hash mismatch for: version.txt (Expected: " +
                                      wrong + ", Actual: " + DigestOf(s.staging() / "version.txt") +
                                      ")"};
                                }},
        VerificationFailureCase{
            "MissingFileAndWrongDigest",
            [](const Scenario& s) {
              // The listed digest is captured before tampering, so it equals the manifest's entry.
              // Both problems are logged, in manifest order, and "QuellixLauncher" sorts before
              // "resources/page.bin". So verification reports every bad entry rather than stopping
              // at the first.
              const std::string listed = DigestOf(s.staging() / "resources/page.bin");
              std::filesystem::remove(s.staging() / "QuellixLauncher");
              WriteFile(s.staging() / "resources" / "page.bin", "tampered page");
              return std::vector<std::string>{
                  "[Verify] Missing file: QuellixLauncher",
                  "[Verify] Hash mismatch for: resources/page.bin (Expected: " + listed +
                      ", Actual: " + DigestOf(s.staging() / "resources/page.bin") + ")"};
            }},
        VerificationFailureCase{
            "FolderListedAsFile",
            [](const Scenario& s) {
              // A folder path yields a hash failure, not a missing-file report, and that alone
              // fails the check.
              AppendToManifest(s, ManifestLine(std::string(64, 'a'), "resources"));
              return std::vector<std::string>{"[Verify] Failed to compute hash for: resources"};
            }},
        VerificationFailureCase{
            "PathOutsideTheStagingFolder",
            [](const Scenario& s) {
              // The real launcher of the installation, with its right digest.
              const std::string digest = DigestOf(s.dest() / "QuellixLauncher");
              // Both entries name an existing file with its correct digest, one by a relative path
              // leading out of staging and one by an absolute path. Both are still logged as
              // missing.
              AppendToManifest(s,
                               ManifestLine(digest, "../install/QuellixLauncher") +
                                   ManifestLine(digest, (s.dest() / "QuellixLauncher").string()));
              return std::vector<std::string>{
                  "[Verify] Missing file: ../install/QuellixLauncher",
                  "[Verify] Missing file: " + (s.dest() / "QuellixLauncher").string()};
            }}),
    testing::CaseName());

TEST(UpdaterRunTest, UpperCaseDigestsAndDigestOnlyLinesPass) {
  Scenario s;
  // A digest-only line with no path, CR LF line ends, upper-case hex and the " *" separator are
  // all combined here. The run passing shows each is accepted, and that the digest-only line is
  // ignored.
  std::string manifest = std::string(64, 'e') + "\r\n";
  for (const char* file : {"QuellixLauncher", "resources/page.bin"}) {
    std::string digest = DigestOf(s.staging() / file);
    // The cast to unsigned char keeps std::toupper defined for every char value.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    manifest += digest + " *" + file + "\r\n";
  }
  WriteFile(s.staging() / "checksums.txt", manifest);
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args(), &clock), kExitSuccess);
  EXPECT_EQ(s.LogLines(), s.SuccessLines("0", "2.0.0"));
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall("2.0.0"));
}

TEST(UpdaterRunTest, CopyThatFailsPartWayStopsWithoutClosingLine) {
  Scenario s;
  // More files to copy, and a staged folder the installation cannot take: a file of that name
  // stands where the folder has to go.
  for (int i = 0; i < 8; ++i) {
    // The extra files give the copy more to do before or after it hits the blocked folder, so a
    // partly copied installation can arise.
    WriteFile(s.staging() / ("file" + std::to_string(i) + ".dat"), "new " + std::to_string(i));
    WriteFile(s.dest() / ("file" + std::to_string(i) + ".dat"), "old " + std::to_string(i));
  }
  WriteFile(s.staging() / "blocked" / "inner.dat", "new inner");
  // A plain file stands where staging needs the folder blocked/, so copying blocked/inner.dat
  // cannot succeed.
  WriteFile(s.dest() / "blocked", "old blocked");
  s.WriteManifest();
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args(), &clock), kExitFailure);
  const std::vector<std::string> lines = s.LogLines();
  std::vector<std::string> expected = s.StartLines("launcher", "0");
  expected.push_back("Verifying staging files integrity...");
  expected.push_back("Integrity check passed.");
  expected.push_back("Executing launcher update...");
  // The size is checked first, so slicing off the last line below cannot run past the vector.
  // Exactly one line, the copy error, follows the expected ones, and there is no finish line.
  ASSERT_EQ(lines.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
  const std::string prefix = "Error copying files: ";
  // The message after the prefix comes from the failed copy and varies, so the test requires only
  // that it is non-empty.
  EXPECT_TRUE(lines.back().starts_with(prefix) && lines.back().size() > prefix.size())
      << lines.back();

  // No rollback: each file is either still old or already new, the blocking file stays, the
  // version file is not written and no launcher is started.
  const auto after = SnapshotTree(s.dest());
  const auto staged = SnapshotTree(s.staging());
  // Entries the installation lacked before, such as checksums.txt or the new fileN.dat files, must
  // match their staged content. An entry present in both, like the "resources" folder with
  // "<dir>", passes either way.
  for (const auto& [relative, content] : after) {
    const auto before = s.installed_before().find(relative);
    const auto fresh = staged.find(relative);
    const bool was_old = before != s.installed_before().end() && before->second == content;
    const bool is_new = fresh != staged.end() && fresh->second == content;
    EXPECT_TRUE(was_old || is_new) << relative;
  }
  EXPECT_EQ(after.at("blocked"), "old blocked");
  EXPECT_EQ(after.at("launcher_version.txt"), "1.0.0");
  EXPECT_FALSE(std::filesystem::exists(s.marker()));
}

struct StartFailureCase {
  const char* name;
  // Runs before WriteManifest, so the manifest matches the changed staging folder and verification
  // passes.
  void (*prepare)(const Scenario& s);
  int error;
};

class LauncherStartFailureTest : public ::testing::TestWithParam<StartFailureCase> {};

TEST_P(LauncherStartFailureTest, StillEndsWithTheClosingLineAndExitCodeZero) {
  Scenario s;
  GetParam().prepare(s);
  s.WriteManifest();
  testing::ManualClock clock;

  EXPECT_EQ(s.Run(s.Args(), &clock), kExitSuccess);
  std::vector<std::string> expected = s.SuccessLines("0", "2.0.0");
  // Only the launch line, second to last, changes to the failure with its errno number. The finish
  // line and exit code zero are unchanged.
  expected[expected.size() - 2] =
      "Failed to launch new launcher. Error: " + std::to_string(GetParam().error);
  EXPECT_EQ(s.LogLines(), expected);
  EXPECT_EQ(SnapshotTree(s.dest()), s.ExpectedUpdatedInstall("2.0.0"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LauncherStartFailureTest,
    ::testing::Values(StartFailureCase{"NotExecutable",
                                       [](const Scenario& s) {
                                         // Without the owner's execute bit the copied launcher
                                         // cannot be started, giving EACCES.
                                         std::filesystem::permissions(
                                             s.staging() / "QuellixLauncher",
                                             std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_write);
                                       },
                                       EACCES},
                      StartFailureCase{"NeitherStagedNorInstalled",
                                       [](const Scenario& s) {
                                         // With the launcher in neither folder, nothing is copied
                                         // for it and nothing exists to start, giving ENOENT. The
                                         // installation's snapshot is taken after this removal, so
                                         // it is not expected back.
                                         std::filesystem::remove(s.staging() / "QuellixLauncher");
                                         std::filesystem::remove(s.dest() / "QuellixLauncher");
                                       },
                                       ENOENT}),
    testing::CaseName());

}  // namespace
}  // namespace quellix::updater
