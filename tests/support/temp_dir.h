// A fresh folder per test, removed with everything in it when the object goes away.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quellix::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view relative) const { return path_ / relative; }

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file, creating parent folders.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Points the install layout at a temporary base folder and the current directory there, for one
// test; both are restored afterwards.
class TempInstall {
 public:
  TempInstall();
  ~TempInstall();
  TempInstall(const TempInstall&) = delete;
  TempInstall& operator=(const TempInstall&) = delete;

  const std::filesystem::path& base() const { return dir_.path(); }
  std::filesystem::path operator/(std::string_view relative) const { return dir_ / relative; }

 private:
  TempDir dir_;
  std::filesystem::path previous_cwd_;
};

}  // namespace quellix::testing
