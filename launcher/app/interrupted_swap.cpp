#include "launcher/app/interrupted_swap.h"

#include <system_error>

#include "common/text/utf.h"
#include "launcher/app/leftover_cleanup.h"
#include "launcher/install/staging_swap_file_system.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {
namespace {

namespace fs = std::filesystem;

bool IsFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::status(path, ec));
}

bool Exists(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

}  // namespace

Status RestoreEngineAfterInterruptedSwap() {
  const fs::path engine = GetEngineDirectory();
  const fs::path backup = GetBackupDirectory();
  if (IsFile(GetEngineExecutablePath())) return Status::Ok();
  if (!IsFile(backup / kEngineProgramName)) return Status::Ok();

  LogUpdatePaths("Engine folder holds no engine; restoring the previous engine: " +
                 PathToUtf8(backup) + " -> " + PathToUtf8(engine));
  // Whatever stands at the engine's name is no engine: an empty folder made by an earlier
  // start-up, or the remains of a half-written tree.
  if (Exists(engine)) {
    std::error_code ec;
    fs::remove_all(engine, ec);
    if (ec) {
      LogUpdatePaths("Restore failed: cannot clear the engine folder. Error: " +
                     std::to_string(ec.value()));
      return SystemError(ec.value(), "Cannot clear the engine folder: " + ec.message());
    }
  }
  const std::error_code renamed = RealSwapFileSystem().Rename(backup, engine);
  if (renamed) {
    LogUpdatePaths("Restore failed! Error: " + std::to_string(renamed.value()));
    return SystemError(renamed.value(), "Cannot restore the previous engine: " + renamed.message());
  }
  LogUpdatePaths("Previous engine restored.");
  return Status::Ok();
}

void PrepareInstallAtStartUp() {
  // Before the base folders are prepared: that step creates an empty engine folder.
  (void)RestoreEngineAfterInterruptedSwap();
  PrepareBaseDirectories();
  RemoveLeftoverFolder(GetTempUpdateDirectory());
}

}  // namespace quellix
