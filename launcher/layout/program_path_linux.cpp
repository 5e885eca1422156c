/*
 * Reads the /proc/self/exe link for the running program's path; any error yields an empty path.
 */
#include <system_error>

#include "launcher/layout/program_path.h"

namespace quellix {

std::filesystem::path GetRunningProgramPath() {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return path;
}

}  // namespace quellix
