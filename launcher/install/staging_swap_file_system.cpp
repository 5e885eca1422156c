#include "launcher/install/staging_swap_file_system.h"

#include <system_error>

namespace quellix {

// The backend supplies the rename; existence and removal are portable.
std::error_code RenameDirectoryNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to);

Error SwapFileSystemError(int errno_value) {
  return SystemError(errno_value, std::system_category().message(errno_value));
}

namespace {

Status StatusOf(const std::error_code& error) {
  if (!error) return Status::Ok();
  return SystemError(error.value(), error.message());
}

class RealFileSystem final : public ISwapFileSystem {
 public:
  Result<bool> Exists(const std::filesystem::path& path) override {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
      // "Not found" (also for a missing parent) is a plain absence, not a failed query.
      if (status.type() == std::filesystem::file_type::not_found) return false;
      return SystemError(error.value(), error.message());
    }
    return std::filesystem::exists(status);
  }

  Status RemoveAll(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return StatusOf(error);
  }

  Status Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return StatusOf(RenameDirectoryNoReplace(from, to));
  }
};

}  // namespace

ISwapFileSystem& RealSwapFileSystem() {
  // Never destroyed: a swap still running on a worker when the process exits goes on using it.
  static RealFileSystem* file_system = new RealFileSystem;
  return *file_system;
}

}  // namespace quellix
