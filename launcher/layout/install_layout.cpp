/*
 * Resolves the install's base folder and every location derived from it. A process-wide override,
 * guarded by a mutex, takes precedence over the running program's path. Without it, the base is
 * the program's parent folder with trailing separators removed, or empty when the path is unknown
 * or too long. Each getter recomputes from GetBaseDirectory, so setting or clearing the override
 * takes effect on the next call. PrepareBaseDirectories creates folders under that same base and
 * makes it the current directory.
 */
#include "launcher/layout/install_layout.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/layout/program_path.h"

namespace quellix {
namespace {

// The platform's module-path buffer holds 260 characters; a longer program path counts as unknown.
constexpr size_t kMaxProgramPathLength = 260;

std::mutex g_override_mutex;
// The override lives in a function-local static, built on first use; every read and write of it
// happens under g_override_mutex.
std::optional<std::filesystem::path>& Override() {
  static std::optional<std::filesystem::path> base;
  return base;
}

}  // namespace

std::filesystem::path BaseDirectoryFromProgramPath(const std::filesystem::path& program) {
  // Length is counted in UTF-16 units of the whole program path, not bytes, and 260 itself is
  // rejected: "/" + 240 folder chars + "/" + 17 name chars is 259 and passes, while 18 name chars
  // makes 260 and gives an empty base.
  const std::u16string units = Utf8ToUtf16(PathToUtf8(program));
  if (units.empty() || units.size() >= kMaxProgramPathLength) return {};
  std::filesystem::path base = program.parent_path();
  // No trailing separators, except for a root folder that is nothing else.
  std::string text = PathToUtf8(base);
  // Stops before eating a bare root: "/opt/q//" becomes "/opt/q", but "/" stays because of the
  // size check, and a root like "C:/" stays because it has no relative part.
  while (text.size() > 1 && std::filesystem::path(text).has_relative_path() &&
         (text.back() == '/' ||
          text.back() == static_cast<char>(std::filesystem::path::preferred_separator))) {
    text.pop_back();
  }
  return PathFromUtf8(text);
}

std::filesystem::path GetBaseDirectory() {
  {
    // The lock is scoped to the override check only, so the program-path lookup below runs
    // unlocked; the override is copied out while still held.
    std::lock_guard<std::mutex> lock(g_override_mutex);
    if (Override()) return *Override();
  }
  return BaseDirectoryFromProgramPath(GetRunningProgramPath());
}

// Every getter goes through GetBaseDirectory, so each call takes the lock and, without an
// override, queries the program path again.
std::filesystem::path GetEngineDirectory() { return GetBaseDirectory() / kEngineFolderName; }
std::filesystem::path GetEngineExecutablePath() {
  return GetEngineDirectory() / kEngineProgramName;
}
std::filesystem::path GetEngineVersionFilePath() { return GetEngineDirectory() / kVersionFileName; }
std::filesystem::path GetEngineVariantFilePath() { return GetEngineDirectory() / kVariantFileName; }
std::filesystem::path GetStagingDirectory() { return GetBaseDirectory() / kStagingFolderName; }
std::filesystem::path GetStagingExecutablePath() {
  return GetStagingDirectory() / kEngineProgramName;
}
std::filesystem::path GetStagingVersionFilePath() {
  return GetStagingDirectory() / kVersionFileName;
}
std::filesystem::path GetBackupDirectory() { return GetBaseDirectory() / kBackupFolderName; }
std::filesystem::path GetTempDirectory() { return GetBaseDirectory() / kTempFolderName; }
std::filesystem::path GetTempUpdateDirectory() {
  return GetTempDirectory() / kTempUpdateFolderName;
}
std::filesystem::path GetLauncherVersionFilePath() {
  return GetBaseDirectory() / kLauncherVersionFileName;
}

// An empty path is a real override, not a reset: the optional is engaged, so every location
// becomes relative to the current directory.
void SetBaseDirectoryOverride(const std::filesystem::path& base) {
  std::lock_guard<std::mutex> lock(g_override_mutex);
  Override() = base;
}

void ClearBaseDirectoryOverride() {
  std::lock_guard<std::mutex> lock(g_override_mutex);
  Override().reset();
}

void PrepareBaseDirectories() {
  const std::filesystem::path base = GetBaseDirectory();
  // Without this early return, "tmp" and "engine" would be created relative to whatever the
  // current directory happens to be.
  if (base.empty()) return;
  // The single error code is overwritten by each call, so one failure never stops the later steps
  // and nothing is reported.
  std::error_code ec;
  std::filesystem::create_directories(base, ec);
  std::filesystem::create_directories(GetTempDirectory(), ec);
  std::filesystem::create_directories(GetEngineDirectory(), ec);
  // Entering the base comes last, after the folders exist, so that relative paths used later
  // resolve inside the install.
  std::filesystem::current_path(base, ec);
}

}  // namespace quellix
