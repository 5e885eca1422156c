// Shared by the updater's tests: staging folders with their manifests, log reading, a clock that
// moves only when slept on, and real child processes to wait for.
#pragma once

#include "tests/support/named_case.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/clock/manual_clock.h"
#include "common/hash/sha256.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace quellix::updater::testing {

using quellix::testing::PrintTo;

using quellix::testing::ChildProcess;
using quellix::testing::ManualClock;
using quellix::testing::ReadFile;
using quellix::testing::TempDir;
using quellix::testing::WaitForFileContent;
using quellix::testing::WriteFile;

// Names parameterised cases by their "name" field.
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& param_info) const {
    return param_info.param.name;
  }
};

// The digest of a file as the updater will compute it.
inline std::string DigestOf(const std::filesystem::path& path) { return ComputeFileSha256(path); }

// "digest  path" with the separator given.
inline std::string ManifestLine(std::string_view digest, std::string_view path,
                                std::string_view separator = "  ") {
  return std::string(digest) + std::string(separator) + std::string(path) + "\n";
}

// The log's lines; every line must end in CR LF (a bare LF or a missing end fails the test).
inline std::vector<std::string> ReadLogLines(const std::filesystem::path& log_path) {
  const std::string text = ReadFile(log_path);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back("<unterminated>" + text.substr(start));
      break;
    }
    const std::string line = text.substr(start, end - start);
    lines.push_back(line.find('\n') == std::string::npos ? line : "<bare LF>" + line);
    start = end + 2;
  }
  return lines;
}

// Every entry below a folder: files by content, folders as "<dir>", anything else as "<other>".
inline std::map<std::string, std::string> SnapshotTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> snapshot;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      snapshot[relative] = "<link>" + std::filesystem::read_symlink(it->path(), ec).string();
    } else if (it->is_directory()) {
      snapshot[relative] = "<dir>";
    } else if (it->is_regular_file()) {
      snapshot[relative] = ReadFile(it->path());
    } else {
      snapshot[relative] = "<other>";
    }
  }
  return snapshot;
}

inline void MakeExecutable(const std::filesystem::path& path) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
}

// A launcher stand-in: a shell script that writes "started" and its argument count to marker.
inline std::string LauncherScript(const std::filesystem::path& marker) {
  return "#!/bin/sh\necho \"started $#\" > '" + marker.string() + "'\n";
}

}  // namespace quellix::updater::testing
