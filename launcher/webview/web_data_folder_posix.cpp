#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "common/text/utf.h"
#include "launcher/webview/web_data_folder.h"

namespace quellix {
namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

Error FolderError(int code, const std::string& what, const std::filesystem::path& folder) {
  return SystemError(code, what + " " + PathToUtf8(folder) + ": " + std::strerror(code));
}

// mkdir with owner-only modes; an existing folder is fine (it is tightened by the caller).
Status MakeOwnerOnlyFolder(const std::filesystem::path& folder) {
  if (::mkdir(folder.c_str(), kOwnerOnly) == 0 || errno == EEXIST) return Status::Ok();
  return FolderError(errno, "cannot create", folder);
}

}  // namespace

std::filesystem::path WebDataFolder() {
  return WebDataFolder([](const char* name) { return std::getenv(name); });
}

Status PrepareWebDataFolder(const std::filesystem::path& folder) {
  if (folder.empty()) return MakeError(ErrorCategory::kInvalidInput, "no web data folder");
  // Missing parents are made owner-only as well, as the base-directory rules ask of a cache home.
  std::filesystem::path partial;
  for (const auto& part : folder) {
    partial /= part;
    if (partial == partial.root_path()) continue;
    if (Status made = MakeOwnerOnlyFolder(partial); !made) return made;
  }
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return FolderError(errno, "cannot inspect", folder);
  if (!S_ISDIR(info.st_mode)) {
    return FolderError(ENOTDIR, "not a folder:", folder);
  }
  // Earlier versions let the web view create it with the default modes.
  if ((info.st_mode & 07777) != kOwnerOnly && ::chmod(folder.c_str(), kOwnerOnly) != 0) {
    return FolderError(errno, "cannot restrict", folder);
  }
  return Status::Ok();
}

}  // namespace quellix
