#include "launcher/install/lock_diagnosis_query_linux.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/text/utf.h"
#include "launcher/install/lock_diagnosis_query.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

// The form the kernel shows in /proc/PID links: absolute, with symbolic links resolved.
fs::path KernelForm(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) resolved = fs::absolute(path, error).lexically_normal();
  return resolved;
}

bool IsProcessId(const std::string& name) {
  return !name.empty() && std::all_of(name.begin(), name.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

bool IsSameOrInside(const std::string& candidate, const std::string& folder) {
  if (candidate == folder) return true;
  return candidate.size() > folder.size() && candidate.compare(0, folder.size(), folder) == 0 &&
         (folder.back() == '/' || candidate[folder.size()] == '/');
}

std::string ReadLink(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : PathToUtf8(target);
}

// How a path must relate to the target for a process to count.
enum class Match { kExact, kSameOrInside };

bool Matches(const std::string& candidate, const std::string& target, Match match) {
  if (candidate.empty()) return false;
  return match == Match::kExact ? candidate == target : IsSameOrInside(candidate, target);
}

bool AnyOpenFile(const fs::path& process_dir, const std::string& target, Match match) {
  std::error_code error;
  fs::directory_iterator it(process_dir / "fd", error);
  const fs::directory_iterator end;
  while (!error && it != end) {
    if (Matches(ReadLink(it->path()), target, match)) return true;
    it.increment(error);
  }
  return false;
}

// Mapped files (shared libraries, data mapped into memory) stay in use after their descriptor
// is closed; each line of "maps" ends with the mapped file's path.
bool AnyMappedFile(const fs::path& process_dir, const std::string& target) {
  std::ifstream maps(process_dir / "maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find(" /");
    if (slash == std::string::npos) continue;
    if (IsSameOrInside(line.substr(slash + 1), target)) return true;
  }
  return false;
}

std::string ProcessName(const fs::path& process_dir) {
  std::ifstream in(process_dir / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// open_files: how an open descriptor must match; working folder, program image and mapped files
// always count when they lie at or below the target.
std::vector<ProcessHoldingPath> Scan(const fs::path& path, Match open_files) {
  const std::string target = PathToUtf8(KernelForm(path));
  std::vector<ProcessHoldingPath> holders;
  std::error_code error;
  fs::directory_iterator it("/proc", error);
  const fs::directory_iterator end;
  while (!error && it != end) {
    const fs::path process_dir = it->path();
    const std::string name = process_dir.filename().string();
    if (IsProcessId(name) &&
        (AnyOpenFile(process_dir, target, open_files) ||
         IsSameOrInside(ReadLink(process_dir / "cwd"), target) ||
         Matches(ReadLink(process_dir / "exe"), target, Match::kSameOrInside) ||
         AnyMappedFile(process_dir, target))) {
      holders.push_back({std::stoull(name), ProcessName(process_dir)});
    }
    it.increment(error);
  }
  std::sort(holders.begin(), holders.end(),
            [](const ProcessHoldingPath& a, const ProcessHoldingPath& b) { return a.pid < b.pid; });
  return holders;
}

class ProcLockQuery final : public ILockQuery {
 public:
  // Open files are matched exactly: the diagnosis asks for the folder and for each of its
  // top-level files separately.
  std::vector<ProcessHoldingPath> ProcessesHolding(const fs::path& path) override {
    return Scan(path, Match::kExact);
  }

  std::string ExecutablePath(uint64_t pid) override {
    return ReadLink(fs::path("/proc") / std::to_string(pid) / "exe");
  }
};

}  // namespace

std::vector<ProcessHoldingPath> ProcessesUsingTree(const fs::path& path) {
  return Scan(path, Match::kSameOrInside);
}

ILockQuery& PlatformLockQuery() {
  static ProcLockQuery query;
  return query;
}

}  // namespace quellix
