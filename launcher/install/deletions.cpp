/*
 * Applies a package's "deletions.txt" to the folder that holds it. Each trimmed line is turned
 * from name bytes into UTF-8, resolved through ResolveInsideDirectory, and removed if it resolves,
 * or logged and skipped if not. The list is deleted last.
 */
#include "launcher/install/deletions.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "common/path/name_text.h"
#include "common/text/utf.h"
#include "launcher/install/deletions_paths.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {
namespace {

// Errors are ignored, so a path that does not exist changes nothing; remove_all on a link to a
// folder removes the link, not what it points to.
void RemoveListedPath(const std::filesystem::path& target) {
  std::error_code error;
  if (std::filesystem::is_directory(std::filesystem::status(target, error))) {
    std::filesystem::remove_all(target, error);
  } else {
    std::filesystem::remove(target, error);
  }
}

}  // namespace

void ApplyDeletions(const std::filesystem::path& directory) {
  const std::filesystem::path list_path = directory / kDeletionsFileName;
  {
    // The stream lives in its own block so the list is closed before it is removed below.
    std::ifstream list(list_path, std::ios::binary);
    if (!list) return;
    std::string line;
    while (std::getline(list, line)) {
      // Only the end of the line is trimmed, so "a.dll  \r" becomes "a.dll" while a trailing tab
      // stays part of the name.
      while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
        line.pop_back();
      }
      if (line.empty()) continue;
      // Converts the raw line bytes the same way unpacked names are converted, so an entry that is
      // not valid UTF-8 can still match a file on disk.
      const std::string text = path::NameBytesToUtf8(line);
      const std::optional<std::filesystem::path> target = ResolveInsideDirectory(directory, text);
      if (!target) {
        LogStrategy("Skipping deletions.txt entry outside " + PathToUtf8(directory) + ": " + text);
        continue;
      }
      RemoveListedPath(*target);
    }
  }
  // Reached after every line has been handled; when no list could be opened, the early return
  // above leaves nothing to delete.
  std::error_code error;
  std::filesystem::remove(list_path, error);
}

}  // namespace quellix
