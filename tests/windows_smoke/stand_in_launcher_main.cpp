// A stand-in for QuellixLauncher.exe in the updater's whole-program tests: a real Windows process
// the updater waits for, and the program it starts afterwards.
//   (no arguments)                    writes started.txt beside itself: how many arguments it
//                                     got, its own path and the size of its program file
//   --hold RELEASE REPORT WATCHED     runs until the file RELEASE exists, then writes to REPORT
//                                     what the file WATCHED held at that moment, and exits
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/text/utf.h"

namespace {

namespace fs = std::filesystem;
using quellix::PathToUtf8;

// Long enough for any loaded machine; the test releases the holder well before.
constexpr DWORD kHoldSafetyNetMs = 120000;
constexpr DWORD kPollMs = 20;

std::vector<std::wstring> Arguments() {
  std::vector<std::wstring> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.emplace_back(wide[i]);
  LocalFree(wide);
  return args;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Written under another name first, so that whoever waits for the file never reads half of it.
void WriteWhole(const fs::path& path, const std::string& bytes) {
  fs::path partial = path;
  partial += L".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

int Hold(const fs::path& release, const fs::path& report, const fs::path& watched) {
  const ULONGLONG deadline = GetTickCount64() + kHoldSafetyNetMs;
  while (!fs::exists(release)) {
    if (GetTickCount64() > deadline) return 3;
    Sleep(kPollMs);
  }
  WriteWhole(report, ReadAll(watched));
  return 0;
}

int ReportStart(size_t argument_count) {
  wchar_t own[MAX_PATH * 4];
  const DWORD length = GetModuleFileNameW(nullptr, own, static_cast<DWORD>(std::size(own)));
  if (length == 0 || length >= std::size(own)) return 4;
  const fs::path program(std::wstring(own, length));
  std::error_code ec;
  const uintmax_t size = fs::file_size(program, ec);
  WriteWhole(program.parent_path() / L"started.txt",
             "arguments=" + std::to_string(argument_count) + "\nprogram=" + PathToUtf8(program) +
                 "\nsize=" + std::to_string(ec ? 0 : size) + "\n");
  return 0;
}

}  // namespace

int main() {
  const std::vector<std::wstring> args = Arguments();
  if (args.size() == 5 && args[1] == L"--hold") return Hold(args[2], args[3], args[4]);
  return ReportStart(args.empty() ? 0 : args.size() - 1);
}
