// The real QuellixLauncher.exe, started as its own process: the main window, the error box when
// WebView2 cannot start (no runtime here), the exit code, and the single-instance mutex between
// two launchers. The program runs from a fresh folder, since it makes its folders beside itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/text/wide.h"
#include "launcher/app/main_window.h"
#include "launcher/app/single_instance.h"
#include "launcher/webview/web_host.h"
#include "tests/support/temp_dir.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// Generous: a loaded machine under Wine may take many seconds to start a GUI program. Only a
// safety net, never what is measured.
constexpr auto kPatience = std::chrono::seconds(90);

fs::path TestProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

// A copy of the launcher and the WebView2 loader in a folder of its own.
fs::path InstallLauncher(const fs::path& folder) {
  const fs::path built = TestProgramFolder();
  for (const wchar_t* name : {L"QuellixLauncher.exe", L"WebView2Loader.dll"}) {
    CopyFileW((built / name).c_str(), (folder / name).c_str(), FALSE);
  }
  return folder / L"QuellixLauncher.exe";
}

class Launcher {
 public:
  Launcher(const fs::path& program) {
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    const std::wstring folder = program.parent_path().wstring();
    started_ = CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              folder.c_str(), &startup, &info_) != FALSE;
  }
  ~Launcher() {
    if (!started_) return;
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
      TerminateProcess(info_.hProcess, 99);
    WaitForSingleObject(info_.hProcess, 10000);
    CloseHandle(info_.hThread);
    CloseHandle(info_.hProcess);
  }
  bool started() const { return started_; }
  DWORD id() const { return info_.dwProcessId; }
  bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  // The exit code, or nothing when the process did not end in time.
  std::optional<DWORD> WaitForExit() const {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(kPatience.count() * 1000)) !=
        WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
  bool started_ = false;
};

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      10000, &length);
  return text;
}

// The first top-level window of the process with that class.
HWND FindProcessWindow(DWORD process, const std::wstring& class_name) {
  struct Search {
    DWORD process;
    const std::wstring* class_name;
    HWND found;
  } search{process, &class_name, nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != s->process || ClassOf(window) != *s->class_name) return TRUE;
        s->found = window;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

HWND WaitForWindow(const Launcher& launcher, const std::wstring& class_name) {
  HWND found = nullptr;
  WaitUntil([&] {
    found = FindProcessWindow(launcher.id(), class_name);
    return found != nullptr || !launcher.Running();
  });
  return found;
}

// The message box's text: the static control that carries text (the icon is one without).
std::wstring MessageBoxText(HWND box) {
  std::wstring found;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0) return TRUE;
        const std::wstring text = TextOf(child);
        if (text.empty()) return TRUE;
        *reinterpret_cast<std::wstring*>(data) = text;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

const std::wstring kMainClass = WideFromUtf8(kWindowClassName);
const std::wstring kDialogClass = L"#32770";

// The launcher up to its error box: WebView2 has no runtime under Wine.
struct StartedLauncher {
  HWND window = nullptr;
  HWND box = nullptr;
};

StartedLauncher WaitForErrorBox(const Launcher& launcher) {
  StartedLauncher started;
  started.window = WaitForWindow(launcher, kMainClass);
  started.box = WaitForWindow(launcher, kDialogClass);
  return started;
}

void DismissBox(HWND box) { PostMessageW(box, WM_COMMAND, IDOK, 0); }

TEST(LauncherProgramTest, WithoutWebView2TheErrorBoxShowsAndTheEmptyWindowStaysUntilClosed) {
  testing::TempDir dir;
  Launcher launcher(InstallLauncher(dir.path()));
  ASSERT_TRUE(launcher.started());
  const StartedLauncher started = WaitForErrorBox(launcher);
  ASSERT_NE(started.window, nullptr);
  ASSERT_NE(started.box, nullptr) << "no error box";

  // The window: borderless pop-up with a taskbar button, 1200 x 720 at 96 DPI, titled.
  EXPECT_EQ(TextOf(started.window), L"Quellix Launcher");
  const LONG_PTR style = GetWindowLongPtrW(started.window, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_CAPTION);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(GetWindowLongPtrW(started.window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
  RECT client{};
  GetClientRect(started.window, &client);
  EXPECT_EQ(client.right - client.left, 1200);
  EXPECT_EQ(client.bottom - client.top, 720);

  // The box: "Error", owned by the main window, one of the environment failure texts (the loader
  // finds no runtime, at once or when it reports back).
  EXPECT_EQ(TextOf(started.box), L"Error");
  EXPECT_EQ(GetWindow(started.box, GW_OWNER), started.window);
  const std::wstring text = MessageBoxText(started.box);
  EXPECT_TRUE(text == WideFromUtf8(kEnvironmentCallFailed) ||
              text == WideFromUtf8(kEnvironmentFailed))
      << Utf8FromWide(text);

  // Start-up made the folders beside the program before the window.
  EXPECT_TRUE(fs::is_directory(dir / "tmp"));
  EXPECT_TRUE(fs::is_directory(dir / "engine"));

  // After OK the launcher keeps running with its empty window until the window is closed.
  DismissBox(started.box);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(started.box); }));
  EXPECT_TRUE(launcher.Running());
  EXPECT_TRUE(IsWindow(started.window));
  PostMessageW(started.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(launcher.WaitForExit(), std::optional<DWORD>(0));
}

// The program carries the page as RCDATA 202 (the web host answers every request with it) and
// its icon group 101.
TEST(LauncherProgramTest, ThePageAndTheIconAreResourcesOfTheProgram) {
  const fs::path program = TestProgramFolder() / L"QuellixLauncher.exe";
  HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC page = FindResourceW(module, MAKEINTRESOURCEW(202), MAKEINTRESOURCEW(10));
  ASSERT_NE(page, nullptr);
  const DWORD size = SizeofResource(module, page);
  const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, page)));
  ASSERT_NE(bytes, nullptr);
  const std::string html(bytes, size);
  EXPECT_NE(html.find("<html"), std::string::npos);
  EXPECT_NE(html.find("</html>"), std::string::npos);
  EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)), nullptr)
      << "no icon group 101";
  FreeLibrary(module);
}

TEST(LauncherProgramTest, ASecondLauncherRestoresTheFirstWindowAndExitsWithZero) {
  testing::TempDir dir;
  const fs::path program = InstallLauncher(dir.path());
  Launcher first(program);
  ASSERT_TRUE(first.started());
  const StartedLauncher started = WaitForErrorBox(first);
  ASSERT_NE(started.window, nullptr);
  ASSERT_NE(started.box, nullptr);
  DismissBox(started.box);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(started.box); }));
  ShowWindow(started.window, SW_MINIMIZE);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(started.window) != FALSE; }));

  Launcher second(program);
  ASSERT_TRUE(second.started());
  EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(started.window) == FALSE; }));
  EXPECT_TRUE(IsWindowVisible(started.window));
  EXPECT_TRUE(first.Running());

  PostMessageW(started.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
}

// The first launcher's window belongs to a thread that no longer answers (hung): the second
// launcher still leaves at once with 0 instead of waiting for it.
TEST(LauncherProgramTest, ASecondLauncherDoesNotWaitForAHungFirstWindow) {
  testing::TempDir dir;
  const fs::path program = InstallLauncher(dir.path());
  SingleInstance holder;
  ASSERT_EQ(holder.Acquire(), InstanceRole::kFirst);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE created = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(release, nullptr);
  ASSERT_NE(created, nullptr);
  HWND hung = nullptr;
  std::thread first([&] {
    MainWindow window;
    if (window.Create([] {})) {
      hung = static_cast<HWND>(window.native().value);
      ShowWindow(hung, SW_SHOWMINNOACTIVE);
    }
    SetEvent(created);
    // Hung: no message is taken off this thread's queue until the test is over.
    WaitForSingleObject(release, INFINITE);
    window.Destroy();
  });
  WaitForSingleObject(created, INFINITE);
  ASSERT_NE(hung, nullptr);

  Launcher second(program);
  ASSERT_TRUE(second.started());
  const std::optional<DWORD> code = second.WaitForExit();
  SetEvent(release);
  first.join();
  CloseHandle(release);
  CloseHandle(created);
  EXPECT_EQ(code, std::optional<DWORD>(0));
}

// The lock is held, but its holder has no window (yet): the launcher leaves at once, shows
// nothing and touches no folder.
TEST(LauncherProgramTest, WhileTheLockIsHeldWithoutAWindowTheLauncherLeavesQuietly) {
  testing::TempDir dir;
  const fs::path program = InstallLauncher(dir.path());
  SingleInstance holder;
  ASSERT_EQ(holder.Acquire(), InstanceRole::kFirst);
  Launcher launcher(program);
  ASSERT_TRUE(launcher.started());
  EXPECT_EQ(launcher.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_FALSE(fs::exists(dir / "tmp"));
  EXPECT_FALSE(fs::exists(dir / "engine"));
}

}  // namespace
}  // namespace quellix
