/*
 * Logs which processes hold a path open. It writes a header line, then reports the path itself and
 * each regular file directly inside it, one ReportLockingProcesses call per path. Every lookup
 * goes through an ILockQuery, and the one-argument overloads use PlatformLockQuery(). Failures
 * while looking are never returned to the caller; they only leave lines out.
 */
#include "launcher/install/lock_diagnosis.h"

#include <string>
#include <system_error>
#include <vector>

#include "common/text/utf.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {

void DiagnoseLocks(const std::filesystem::path& path) { DiagnoseLocks(path, PlatformLockQuery()); }

void DiagnoseLocks(const std::filesystem::path& path, ILockQuery& query) {
  LogUpdatePaths("  [Diagnostic] Running lock diagnosis for: " + PathToUtf8(path));
  ReportLockingProcesses(path, query);

  std::error_code error;
  // The path's own check has already run, so a missing path, or one whose status cannot be read,
  // ends here after the header and that check, without logging the error.
  if (!std::filesystem::exists(std::filesystem::status(path, error))) return;

  // Not a directory, or a directory that vanished or cannot be listed: no entries. An error
  // while advancing ends the walk quietly; the diagnosis has nothing to add by reporting it.
  std::filesystem::directory_iterator it(path, error);
  const std::filesystem::directory_iterator end;
  while (!error && it != end) {
    std::error_code status_error;
    // A file whose status cannot be read counts as not regular and is skipped; subdirectories are
    // skipped too, so the walk goes one level deep.
    if (std::filesystem::is_regular_file(it->status(status_error))) {
      ReportLockingProcesses(it->path(), query);
    }
    it.increment(error);
  }
}

void ReportLockingProcesses(const std::filesystem::path& path) {
  ReportLockingProcesses(path, PlatformLockQuery());
}

void ReportLockingProcesses(const std::filesystem::path& path, ILockQuery& query) {
  const std::vector<ProcessHoldingPath> holders = query.ProcessesHolding(path);
  if (holders.empty()) return;

  LogUpdatePaths("  [Lock Check] Found " + std::to_string(holders.size()) +
                 " process(es) locking path: " + PathToUtf8(path));
  for (const ProcessHoldingPath& holder : holders) {
    std::string exe = query.ExecutablePath(holder.pid);
    // An empty executable path is logged as "Unknown", e.g. "    - PID: 7 | Exe: Unknown | Name:
    // gone".
    if (exe.empty()) exe = "Unknown";
    LogUpdatePaths("    - PID: " + std::to_string(holder.pid) + " | Exe: " + exe +
                   " | Name: " + holder.name);
  }
}

}  // namespace quellix
