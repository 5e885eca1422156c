/*
 * Gives each TempDir a uniquely named folder under the system temporary directory and deletes it
 * recursively on destruction. TempInstall builds on one: it points the install layout's
 * base-directory override and the working directory at that folder, then restores both. WriteFile
 * and ReadFile copy bytes exactly, and a failed write is reported as a non-fatal test failure.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "launcher/layout/install_layout.h"

namespace quellix::testing {

namespace {

#ifdef _WIN32
// No mkdtemp in the Windows C runtime: a random name, created only if it was not there.
bool MakeUniqueFolder(std::string& pattern) {
  std::random_device random;
  // Drops the pattern's six trailing placeholder characters; six random ones from the 36-character
  // alphabet take their place.
  const std::string stem = pattern.substr(0, pattern.size() - 6);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = stem;
    for (int i = 0; i < 6; ++i) name += "abcdefghijklmnopqrstuvwxyz0123456789"[random() % 36];
    std::error_code ec;
    // create_directory returns false when the name already exists, so a clash simply tries another
    // name, up to 100 times.
    if (std::filesystem::create_directory(name, ec) && !ec) {
      pattern = name;
      return true;
    }
  }
  return false;
}
#else
bool MakeUniqueFolder(std::string& pattern) { return mkdtemp(pattern.data()) != nullptr; }
#endif

}  // namespace

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quellix-test-XXXXXX").string();
  if (!MakeUniqueFolder(pattern)) {
    ADD_FAILURE() << "mkdtemp failed";
  }
  // Resolves symbolic links in the temporary path, so path() is the folder's real location.
  path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::error_code ec;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TempInstall::TempInstall() : previous_cwd_(std::filesystem::current_path()) {
  SetBaseDirectoryOverride(dir_.path());
  std::filesystem::current_path(dir_.path());
}

// The working directory is restored here, before dir_ is destroyed, so the folder is no longer the
// current directory when it is removed.
TempInstall::~TempInstall() {
  std::error_code ec;
  std::filesystem::current_path(previous_cwd_, ec);
  ClearBaseDirectoryOverride();
}

}  // namespace quellix::testing
