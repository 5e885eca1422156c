/*
 * Opens the folder once as an O_PATH handle and answers each query with fstatat relative to it.
 * When that open failed, it falls back to stat on the joined full path.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_stat.h"

namespace quellix::manifest {

FolderFiles::FolderFiles(const std::filesystem::path& folder)
    : folder_(folder), handle_(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

FolderFiles::~FolderFiles() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

bool FolderFiles::IsNonEmptyRegularFile(const std::string& relative) const {
  struct stat info {};
  // Flags 0 make fstatat follow symbolic links. A failed query returns nonzero, which gives false.
  const int result = handle_ >= 0 ? ::fstatat(static_cast<int>(handle_), relative.c_str(), &info, 0)
                                  : ::stat((folder_ / PathFromUtf8(relative)).c_str(), &info);
  return result == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace quellix::manifest
