// Feeds arbitrary bytes to the manifest parser and to VerifyChecksums as a "checksums.txt".
// Properties checked beyond the sanitizers': parsed entries keep the grammar's shape, and a path
// accepted as contained really stays below the folder once normalised.
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "common/checksums/checksum_lines.h"
#include "launcher/install/checksum_manifest.h"
#include "launcher/install/checksum_manifest_parse.h"

namespace {

namespace fs = std::filesystem;
using quellix::checksums::LineKind;

void RemoveWorkFolder();

const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    // In the current folder: libFuzzer may end the process without running exit handlers, and
    // scripts/fuzz.sh runs the targets in a folder it removes afterwards.
    std::string pattern = (fs::current_path() / "quellix-fuzz-manifest-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit(RemoveWorkFolder);
    const fs::path made(pattern);
    fs::create_directories(made / "dir" / "sub");
    std::ofstream(made / "dir" / "a.txt") << "abc";
    std::ofstream(made / "dir" / "sub" / "b.txt") << "abc";
    std::ofstream(made / "outside.txt") << "abc";
    return made;
  }();
  return folder;
}

void CheckLine(std::string_view text) {
  const auto line =
      quellix::checksums::ParseChecksumLine(text, quellix::checksums::Dialect::kLauncherVerify);
  if (line.kind != LineKind::kEntry) return;
  if (line.digest.find_first_of(" \t") != std::string::npos) std::abort();
  if (line.path.empty() || line.path.find_first_of(" \t*") == 0) std::abort();
  if (!quellix::manifest::IsContainedEntryPath(line.path)) return;
  std::string generic = line.path;
  for (char& c : generic)
    if (c == '\\') c = '/';
  const fs::path normal = (fs::path("/base/dir") / generic).lexically_normal();
  const std::string text_form = normal.string();
  if (text_form != "/base/dir" && text_form != "/base/dir/" &&
      text_form.rfind("/base/dir/", 0) != 0)
    std::abort();
}

void RemoveWorkFolder() {
  std::error_code ec;
  fs::remove_all(WorkFolder(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= bytes.size();) {
    const size_t end = bytes.find('\n', start);
    const size_t stop = end == std::string_view::npos ? bytes.size() : end;
    CheckLine(bytes.substr(start, stop - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  const fs::path dir = WorkFolder() / "dir";
  {
    std::ofstream out(dir / "checksums.txt", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  quellix::VerifyChecksums(dir, false);
  quellix::VerifyChecksums(dir, true);
  return 0;
}
