// Feeds arbitrary bytes to the extractor as an archive. Beyond the sanitizers' checks, the one
// property that must always hold: nothing appears in the work folder outside the destination.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "launcher/install/zip_extract.h"

namespace {

namespace fs = std::filesystem;

void RemoveWorkFolder();

const fs::path& WorkFolder() {
  static const fs::path folder = [] {
    // In the current folder: libFuzzer may end the process without running exit handlers, and
    // scripts/fuzz.sh runs the targets in a folder it removes afterwards.
    std::string pattern = (fs::current_path() / "quellix-fuzz-zip-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit(RemoveWorkFolder);
    return fs::path(pattern);
  }();
  return folder;
}

void RemoveWorkFolder() {
  std::error_code ec;
  fs::remove_all(WorkFolder(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fs::path& work = WorkFolder();
  const fs::path zip = work / "in.zip";
  const fs::path destination = work / "dest";
  {
    std::ofstream out(zip, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const quellix::Status result = quellix::ExtractZipToDirectory(zip, destination);
  // A refusal must say why: the update log carries nothing else.
  if (!result.ok() && result.message().empty()) std::abort();

  for (const auto& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name != "in.zip" && name != "dest") {
      std::fprintf(stderr, "written outside the destination: %s\n", name.c_str());
      std::abort();
    }
  }
  std::error_code ec;
  fs::remove_all(destination, ec);
  return 0;
}
