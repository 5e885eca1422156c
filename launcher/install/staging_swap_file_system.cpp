#include "launcher/install/staging_swap_file_system.h"

namespace quellix {

// The backend supplies the rename; existence and removal are portable.
std::error_code RenameDirectoryNoReplace(const std::filesystem::path& from,
                                         const std::filesystem::path& to);

namespace {

class RealFileSystem final : public ISwapFileSystem {
 public:
  bool Exists(const std::filesystem::path& path, std::error_code& error) override {
    error.clear();
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
      // "Not found" (also for a missing parent) is a plain absence, not a failed query.
      if (status.type() == std::filesystem::file_type::not_found) error.clear();
      return false;
    }
    return std::filesystem::exists(status);
  }

  std::error_code RemoveAll(const std::filesystem::path& path) override {
    std::error_code error;
    std::filesystem::remove_all(path, error);
    return error;
  }

  std::error_code Rename(const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
    return RenameDirectoryNoReplace(from, to);
  }
};

}  // namespace

ISwapFileSystem& RealSwapFileSystem() {
  // Never destroyed: a swap still running on a worker when the process exits goes on using it.
  static RealFileSystem* file_system = new RealFileSystem;
  return *file_system;
}

}  // namespace quellix
