// Platform seam: which processes hold a path open (Restart Manager on Windows, a scan of
// /proc/*/fd on Linux), and the executable of a process. Both only read; every failure on the
// way is silent and yields less.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellix {

struct ProcessHoldingPath {
  uint64_t pid = 0;
  std::string name;  // the process's own short name, as the system lists it
};

class ILockQuery {
 public:
  virtual ~ILockQuery() = default;
  // Processes holding this exact path open, or whose working folder, program image or a mapped
  // file lies at or below it, each once, in ascending process id.
  virtual std::vector<ProcessHoldingPath> ProcessesHolding(const std::filesystem::path& path) = 0;
  // Full path of the process's program; empty when it cannot be read (protected or ended).
  virtual std::string ExecutablePath(uint64_t pid) = 0;
};

ILockQuery& PlatformLockQuery();

}  // namespace quellix
