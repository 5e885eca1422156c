#include <cstring>
#include <string>
#include <vector>

#include "common/process/child_environment.h"

extern char** environ;

namespace quellix {
namespace {

struct KeptEnvironment {
  std::vector<std::string> entries;
  std::vector<char*> list;  // points into `entries`, null-terminated
};

// Written once before any other thread exists, read-only afterwards: no lock needed, and reading
// it between fork and exec is safe. Never freed: a thread still running while the process ends
// may start a program after static destructors have run.
KeptEnvironment* kept = nullptr;

// The startup notification id names this process's own start: the toolkit takes it out of the
// environment when it opens the display, and a program started later must not answer it (its
// window would claim a finished startup and the stale time stamp that came with it).
bool IsForThisProcessAlone(const char* entry) {
  constexpr char kStartupId[] = "DESKTOP_STARTUP_ID=";
  return std::strncmp(entry, kStartupId, sizeof kStartupId - 1) == 0;
}

}  // namespace

void KeepEnvironmentForStartedPrograms() {
  if (kept != nullptr) return;
  auto* copy = new KeptEnvironment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsForThisProcessAlone(*entry)) copy->entries.emplace_back(*entry);
  }
  copy->list.reserve(copy->entries.size() + 1);
  for (std::string& entry : copy->entries) copy->list.push_back(entry.data());
  copy->list.push_back(nullptr);
  kept = copy;
}

char** EnvironmentForStartedPrograms() { return kept != nullptr ? kept->list.data() : environ; }

}  // namespace quellix
