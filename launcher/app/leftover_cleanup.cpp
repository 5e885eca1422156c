/*
 * Deletes a leftover path with retries. Existence is judged by the link itself, so a dangling link
 * still counts as present.
 */
#include "launcher/app/leftover_cleanup.h"

#include <system_error>

namespace quellix {
namespace {

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

bool RemoveLeftoverFolder(const std::filesystem::path& path) {
  if (!Exists(path)) return true;
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  // Errors are ignored; only the last existence check decides the result.
  for (int attempt = 0; attempt < kLeftoverRemovalRetries && Exists(path); ++attempt) {
    std::filesystem::remove_all(path, ec);
  }
  return !Exists(path);
}

}  // namespace quellix
