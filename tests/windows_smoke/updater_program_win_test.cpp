// QuellixUpdater.exe as an installer starts it: a real launcher process to wait for, a staging
// folder with its manifest, paths with spaces and non-ASCII letters on the command line, and the
// stand-in launcher that the updater starts at the end.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Safety nets only: every wait ends as soon as what it waits for has happened.
constexpr std::chrono::seconds kSafetyNet{90};
constexpr std::chrono::milliseconds kPoll{20};

fs::path Built(const char* path) { return fs::absolute(PathFromUtf8(path)); }

const fs::path& UpdaterProgram() {
  static const fs::path program = Built(QUELLIX_UPDATER_PROGRAM);
  return program;
}

const fs::path& StandInLauncher() {
  static const fs::path program = Built(QUELLIX_STAND_IN_LAUNCHER);
  return program;
}

// The digest a manifest lists for a file holding these bytes.
std::string DigestOf(std::string_view bytes) {
  Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return FinishSha256Hex(digest);
}

// One argument quoted the way an installer writes it; the values here hold no quotes.
std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

class Process {
 public:
  Process(const fs::path& program, const std::wstring& arguments, const fs::path& directory) {
    std::wstring command_line = Quoted(program.wstring()) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       directory.c_str(), &startup, &info)) {
      CloseHandle(info.hThread);
      handle_ = info.hProcess;
      pid_ = info.dwProcessId;
    }
  }
  ~Process() {
    if (handle_ == nullptr) return;
    if (WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT) TerminateProcess(handle_, 99);
    CloseHandle(handle_);
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool started() const { return handle_ != nullptr; }
  DWORD pid() const { return pid_; }
  bool HasEnded() const { return WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0; }
  // The exit code, or -1 when the process did not end within the safety net.
  long WaitForExitCode() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(kSafetyNet).count();
    if (WaitForSingleObject(handle_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    return static_cast<long>(code);
  }

 private:
  HANDLE handle_ = nullptr;
  DWORD pid_ = 0;
};

template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kSafetyNet;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
  return true;
}

std::vector<std::string> LogLines(const fs::path& log) {
  std::vector<std::string> lines;
  const std::string text = ReadFile(log);
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every file below `root` by its path relative to it (forward slashes), with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[PathToUtf8(entry.path().lexically_relative(root).generic_wstring())] =
        ReadFile(entry.path());
  }
  return files;
}

// A launcher release on disk: the old installation, and the staging folder an installer left
// with the new files and their manifest.
struct Release {
  explicit Release(const TempDir& temp)
      : root(temp / "Quellix Launcher"),
        install(root / "install"),
        staging(root / PathFromUtf8("staging \xC3\xBC")),
        logs(root / "logs") {
    old_launcher = ReadFile(StandInLauncher());
    // Bytes after the program's image change its digest and leave it runnable.
    new_launcher = old_launcher + "\nnew build 2.0.0\n";
    WriteFile(install / "QuellixLauncher.exe", old_launcher);
    WriteFile(install / "resources" / "page.txt", "old page");
    WriteFile(install / "launcher_version.txt", "1.0.0");
    WriteFile(install / "settings.txt", "not part of any release");
    WriteFile(staging / "QuellixLauncher.exe", new_launcher);
    WriteFile(staging / "resources" / "page.txt", "new page");
    WriteFile(staging / PathFromUtf8("resources/\xC3\xBC"
                                     "bersicht.txt"),
              "new file");
    fs::create_directories(logs);
  }

  // The manifest, with page.txt listed under `page_digest`.
  void WriteManifest(const std::string& page_digest) {
    manifest = DigestOf(new_launcher) + "  QuellixLauncher.exe\n" + page_digest +
               " *resources\\page.txt\n" + DigestOf("new file") + "\tresources/\xC3\xBC" +
               "bersicht.txt\n";
    WriteFile(staging / "checksums.txt", manifest);
  }

  std::wstring UpdaterArguments(DWORD target_pid) const {
    return L"--mode=launcher --target-pid=" + std::to_wstring(target_pid) + L" " +
           Quoted(L"--staging-dir=" + staging.wstring()) + L" " +
           Quoted(L"--dest-dir=" + install.wstring()) + L" --version=2.0.0";
  }

  std::vector<std::string> StartLines(DWORD target_pid) const {
    return {"--- Quellix Updater Started ---", "Mode: launcher",
            "Target PID: " + std::to_string(target_pid), "Staging Dir: " + PathToUtf8(staging),
            "Dest Dir: " + PathToUtf8(install)};
  }

  fs::path root, install, staging, logs;
  std::string old_launcher, new_launcher, manifest;
};

TEST(UpdaterProgramWindows, ReplacesTheLauncherAfterItExitsAndStartsTheNewOne) {
  TempDir temp;
  Release release(temp);
  release.WriteManifest(DigestOf("new page"));

  // The old launcher runs from the installation until the test lets it go, and tells what its
  // page file held when it ended.
  const fs::path let_go = temp / "let-go";
  const fs::path seen_at_exit = temp / "seen-at-exit.txt";
  const Process launcher(release.install / "QuellixLauncher.exe",
                         Quoted(L"--hold") + L" " + Quoted(let_go.wstring()) + L" " +
                             Quoted(seen_at_exit.wstring()) + L" " +
                             Quoted((release.install / "resources" / "page.txt").wstring()),
                         release.install);
  ASSERT_TRUE(launcher.started()) << GetLastError();

  const Process updater(UpdaterProgram(), release.UpdaterArguments(launcher.pid()), release.logs);
  ASSERT_TRUE(updater.started()) << GetLastError();
  const fs::path log = release.logs / "updater.log";
  const std::string waiting =
      "Waiting for target process " + std::to_string(launcher.pid()) + " to exit...";
  ASSERT_TRUE(WaitUntil([&] { return Contains(LogLines(log), waiting) || updater.HasEnded(); }));
  ASSERT_FALSE(updater.HasEnded()) << ReadFile(log);

  WriteFile(let_go, "");
  EXPECT_EQ(updater.WaitForExitCode(), 0) << ReadFile(log);
  EXPECT_TRUE(launcher.HasEnded());
  // Nothing was replaced while the old launcher still ran.
  EXPECT_EQ(ReadFile(seen_at_exit), "old page");

  std::vector<std::string> expected = release.StartLines(launcher.pid());
  expected.insert(
      expected.end(),
      {waiting, "Target process exited or wait timeout reached.",
       "Verifying staging files integrity...", "Integrity check passed.",
       "Executing launcher update...", "Successfully copied new launcher files.",
       "Successfully wrote launcher version 2.0.0 to launcher_version.txt",
       "Successfully launched new QuellixLauncher.exe", "--- Quellix Updater Finished ---"});
  EXPECT_EQ(LogLines(log), expected);

  // The new launcher reports its start in a file of its own, which may take a moment to appear
  // (and, under Wine, to become readable).
  const fs::path started = release.install / "started.txt";
  ASSERT_TRUE(WaitUntil([&] { return !ReadFile(started).empty(); }));
  EXPECT_EQ(ReadFile(started),
            "arguments=0\nprogram=" + PathToUtf8(release.install / "QuellixLauncher.exe") +
                "\nsize=" + std::to_string(release.new_launcher.size()) + "\n");

  EXPECT_EQ(Snapshot(release.install),
            (std::map<std::string, std::string>{{"QuellixLauncher.exe", release.new_launcher},
                                                {"resources/page.txt", "new page"},
                                                {"resources/\xC3\xBC"
                                                 "bersicht.txt",
                                                 "new file"},
                                                {"checksums.txt", release.manifest},
                                                {"launcher_version.txt", "2.0.0"},
                                                {"settings.txt", "not part of any release"},
                                                {"started.txt", ReadFile(started)}}));
}

TEST(UpdaterProgramWindows, RefusesAStagedFileWhoseDigestDoesNotMatchAndReplacesNothing) {
  TempDir temp;
  Release release(temp);
  const std::string listed = DigestOf("the page that was released");
  release.WriteManifest(listed);
  const std::map<std::string, std::string> before = Snapshot(release.install);

  const Process updater(UpdaterProgram(), release.UpdaterArguments(0), release.logs);
  ASSERT_TRUE(updater.started()) << GetLastError();
  const fs::path log = release.logs / "updater.log";
  EXPECT_EQ(updater.WaitForExitCode(), 1) << ReadFile(log);

  std::vector<std::string> expected = release.StartLines(0);
  expected.push_back("Verifying staging files integrity...");
  expected.push_back("[Verify] Hash mismatch for: resources\\page.txt (Expected: " + listed +
                     ", Actual: " + DigestOf("new page") + ")");
  expected.push_back("Error: Integrity check failed. Aborting update.");
  EXPECT_EQ(LogLines(log), expected);
  // Not one file touched, no temporary left beside them, and no launcher started.
  EXPECT_EQ(Snapshot(release.install), before);
}

void SetReadOnly(const fs::path& path, bool read_only) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), read_only ? attributes | FILE_ATTRIBUTE_READONLY
                                                         : attributes & ~FILE_ATTRIBUTE_READONLY));
}

// An installed file marked read-only (by a copy from a read-only medium, a backup tool) is one of
// the launcher's own files all the same: it is replaced like the others, never left behind half
// way through an update that has already replaced the launcher program.
TEST(UpdaterProgramWindows, ReplacesAReadOnlyInstalledFile) {
  TempDir temp;
  Release release(temp);
  release.WriteManifest(DigestOf("new page"));
  const fs::path page = release.install / "resources" / "page.txt";
  SetReadOnly(page, true);

  const Process updater(UpdaterProgram(), release.UpdaterArguments(0), release.logs);
  ASSERT_TRUE(updater.started()) << GetLastError();
  const fs::path log = release.logs / "updater.log";
  EXPECT_EQ(updater.WaitForExitCode(), 0) << ReadFile(log);
  EXPECT_TRUE(Contains(LogLines(log), "Successfully copied new launcher files.")) << ReadFile(log);
  EXPECT_EQ(ReadFile(page), "new page");
  EXPECT_EQ(ReadFile(release.install / "QuellixLauncher.exe"), release.new_launcher);
  SetReadOnly(page, false);
  const fs::path started = release.install / "started.txt";
  WaitUntil([&] { return !ReadFile(started).empty(); });
}

// A temporary left by an updater killed half way through its copy is replaced by the next run,
// which then leaves no temporary behind.
TEST(UpdaterProgramWindows, TemporaryLeftByAKilledRunIsReplacedAndGone) {
  TempDir temp;
  Release release(temp);
  release.WriteManifest(DigestOf("new page"));
  const fs::path leftover = release.install / "resources" / "page.txt.quellix-new";
  WriteFile(leftover, "half a pa");

  const Process updater(UpdaterProgram(), release.UpdaterArguments(0), release.logs);
  ASSERT_TRUE(updater.started()) << GetLastError();
  const fs::path log = release.logs / "updater.log";
  EXPECT_EQ(updater.WaitForExitCode(), 0) << ReadFile(log);
  EXPECT_EQ(ReadFile(release.install / "resources" / "page.txt"), "new page");
  EXPECT_FALSE(fs::exists(leftover));
  const fs::path started = release.install / "started.txt";
  WaitUntil([&] { return !ReadFile(started).empty(); });
}

// A folder where an installed file belongs cannot be replaced by a file: the update stops before
// any file changes.
TEST(UpdaterProgramWindows, FolderAtATargetNameStopsTheUpdateBeforeAnyChange) {
  TempDir temp;
  Release release(temp);
  release.WriteManifest(DigestOf("new page"));
  fs::remove(release.install / "resources" / "page.txt");
  fs::create_directories(release.install / "resources" / "page.txt" / "inside");
  WriteFile(release.install / "resources" / "page.txt" / "inside" / "keep.txt", "kept");
  const std::map<std::string, std::string> before = Snapshot(release.install);

  const Process updater(UpdaterProgram(), release.UpdaterArguments(0), release.logs);
  ASSERT_TRUE(updater.started()) << GetLastError();
  const fs::path log = release.logs / "updater.log";
  EXPECT_EQ(updater.WaitForExitCode(), 1) << ReadFile(log);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Error copying files: ", 0), 0u) << ReadFile(log);
  EXPECT_EQ(Snapshot(release.install), before);
}

// An installed file that another process holds open without delete sharing cannot be replaced
// (Windows and Wine both refuse the rename): the update ends with the copy error, and no
// temporary is left beside the installed files.
TEST(UpdaterProgramWindows, FileHeldOpenEndsWithTheCopyErrorAndNoTemporaries) {
  TempDir temp;
  Release release(temp);
  release.WriteManifest(DigestOf("new page"));
  const fs::path page = release.install / "resources" / "page.txt";
  HANDLE held = CreateFileW(page.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();

  const Process updater(UpdaterProgram(), release.UpdaterArguments(0), release.logs);
  ASSERT_TRUE(updater.started()) << GetLastError();
  const fs::path log = release.logs / "updater.log";
  const long exit_code = updater.WaitForExitCode();
  CloseHandle(held);
  EXPECT_EQ(exit_code, 1) << ReadFile(log);
  const std::vector<std::string> lines = LogLines(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("Error copying files: ", 0), 0u) << ReadFile(log);
  EXPECT_EQ(ReadFile(page), "old page");
  for (const auto& [path, bytes] : Snapshot(release.install)) {
    EXPECT_EQ(path.find(".quellix-new"), std::string::npos) << path;
  }
}

// Started by an installer or a launcher, the updater must not open a console window.
TEST(UpdaterProgramWindows, IsAWindowsProgramWithoutAConsole) {
  const std::string image = ReadFile(UpdaterProgram());
  ASSERT_GT(image.size(), sizeof(IMAGE_DOS_HEADER));
  IMAGE_DOS_HEADER dos{};
  memcpy(&dos, image.data(), sizeof dos);
  ASSERT_EQ(dos.e_magic, IMAGE_DOS_SIGNATURE);
  ASSERT_GT(image.size(), static_cast<size_t>(dos.e_lfanew) + sizeof(IMAGE_NT_HEADERS64));
  IMAGE_NT_HEADERS64 nt{};
  memcpy(&nt, image.data() + dos.e_lfanew, sizeof nt);
  ASSERT_EQ(nt.Signature, IMAGE_NT_SIGNATURE);
  EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace
}  // namespace quellix
