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

// The form the kernel shows in /proc/PID/fd links: absolute, with symbolic links resolved.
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

bool IsSameOrInside(const fs::path& candidate, const fs::path& folder) {
  const std::string text = PathToUtf8(candidate);
  const std::string prefix = PathToUtf8(folder);
  if (text == prefix) return true;
  return text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0 &&
         (prefix.back() == '/' || text[prefix.size()] == '/');
}

bool HoldsOpen(const fs::path& process_dir, const fs::path& target) {
  std::error_code error;
  fs::directory_iterator it(process_dir / "fd", error);
  const fs::directory_iterator end;
  while (!error && it != end) {
    std::error_code link_error;
    const fs::path opened = fs::read_symlink(it->path(), link_error);
    if (!link_error && opened == target) return true;
    it.increment(error);
  }
  return false;
}

bool WorksInside(const fs::path& process_dir, const fs::path& target) {
  std::error_code error;
  const fs::path cwd = fs::read_symlink(process_dir / "cwd", error);
  return !error && IsSameOrInside(cwd, target);
}

std::string ProcessName(const fs::path& process_dir) {
  std::ifstream in(process_dir / "comm");
  std::string name;
  std::getline(in, name);
  return name;
}

class ProcLockQuery final : public ILockQuery {
 public:
  std::vector<ProcessHoldingPath> ProcessesHolding(const fs::path& path) override {
    const fs::path target = KernelForm(path);
    std::vector<ProcessHoldingPath> holders;
    std::error_code error;
    fs::directory_iterator it("/proc", error);
    const fs::directory_iterator end;
    while (!error && it != end) {
      const std::string name = it->path().filename().string();
      if (IsProcessId(name) && (HoldsOpen(it->path(), target) || WorksInside(it->path(), target))) {
        holders.push_back({std::stoull(name), ProcessName(it->path())});
      }
      it.increment(error);
    }
    std::sort(
        holders.begin(), holders.end(),
        [](const ProcessHoldingPath& a, const ProcessHoldingPath& b) { return a.pid < b.pid; });
    return holders;
  }

  std::string ExecutablePath(uint64_t pid) override {
    std::error_code error;
    const fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", error);
    return error ? std::string() : PathToUtf8(exe);
  }
};

}  // namespace

ILockQuery& PlatformLockQuery() {
  static ProcLockQuery query;
  return query;
}

}  // namespace quellix
