// Test helper: writes the arguments Windows splits its command line into (CommandLineToArgvW,
// after the program name and the output file) to the output file, one UTF-8 line each.
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cstdio>
#include <string>

int main() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr || count < 2) return 2;
  FILE* out = _wfopen(args[1], L"wb");
  if (out == nullptr) return 3;
  for (int i = 2; i < count; ++i) {
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, args[i], -1, nullptr, 0, nullptr, nullptr);
    std::string line(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    if (bytes > 1)
      WideCharToMultiByte(CP_UTF8, 0, args[i], -1, line.data(), bytes, nullptr, nullptr);
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
  }
  std::fclose(out);
  LocalFree(args);
  return 7;
}
