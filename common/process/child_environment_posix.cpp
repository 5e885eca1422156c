#include <cstring>
#include <string>
#include <vector>

#include "common/process/child_environment.h"

extern char** environ;

namespace quellix {
namespace {

// Written once before any other thread exists, read-only afterwards: no lock needed. Plain
// constant-initialised globals, so reading them between fork and exec is safe.
bool kept = false;
std::vector<std::string> kept_entries;
std::vector<char*> kept_list;  // points into `kept_entries`, null-terminated

// The startup notification id names this process's own start: the toolkit takes it out of the
// environment when it opens the display, and a program started later must not answer it (its
// window would claim a finished startup and the stale time stamp that came with it).
bool IsForThisProcessAlone(const char* entry) {
  constexpr char kStartupId[] = "DESKTOP_STARTUP_ID=";
  return std::strncmp(entry, kStartupId, sizeof kStartupId - 1) == 0;
}

}  // namespace

void KeepEnvironmentForStartedPrograms() {
  if (kept) return;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (!IsForThisProcessAlone(*entry)) kept_entries.emplace_back(*entry);
  }
  kept_list.reserve(kept_entries.size() + 1);
  for (std::string& entry : kept_entries) kept_list.push_back(entry.data());
  kept_list.push_back(nullptr);
  kept = true;
}

char** EnvironmentForStartedPrograms() { return kept ? kept_list.data() : environ; }

}  // namespace quellix
