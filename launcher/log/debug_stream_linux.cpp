#include <cstdio>
#include <string_view>

namespace quellix {

// Linux has no debugger output stream; standard error is what a developer watches instead.
void WritePlatformDebugStream(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

}  // namespace quellix
