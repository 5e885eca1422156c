// Writes to the log which processes hold a directory or its top-level files open, after the
// staging swap gave up on a directory. Only reports: never closes handles or stops processes, and
// nothing that goes wrong while looking changes anything for the caller.
#pragma once

#include <filesystem>

#include "launcher/install/lock_diagnosis_query.h"

namespace quellix {

// "  [Diagnostic] Running lock diagnosis for: " + path, then the path itself and each regular
// file directly inside it (subdirectories are not examined) through ReportLockingProcesses.
void DiagnoseLocks(const std::filesystem::path& path);
void DiagnoseLocks(const std::filesystem::path& path, ILockQuery& query);

// One query for one path: nothing when no process holds it, otherwise a "  [Lock Check] Found "
// line and one "    - PID: " line per process.
void ReportLockingProcesses(const std::filesystem::path& path);
void ReportLockingProcesses(const std::filesystem::path& path, ILockQuery& query);

}  // namespace quellix
