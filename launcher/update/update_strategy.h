// What differs between a launcher update and a full or delta engine update. The update manager
// runs one pipeline and asks the strategy for each of these. Header-only, so the engine strategies
// (launcher/install) implement it without linking the update room.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace quellix {

class IUpdateStrategy {
 public:
  virtual ~IUpdateStrategy() = default;

  // Full local path of the file the download goes to.
  virtual std::filesystem::path GetPackagePath() const = 0;
  // Folder the package is unpacked into.
  virtual std::filesystem::path GetExtractDirectory() const = 0;
  virtual bool IsDeltaUpdate() const = 0;
  // True when the package is the launcher's installer: run it instead of unpacking.
  virtual bool IsLauncherUpdate() const = 0;
  // Bytes that must be free before the download starts.
  virtual uint64_t GetRequiredDiskSpace(uint64_t package_size,
                                        uint64_t uncompressed_size) const = 0;
  // Makes the destination ready before the download; false (with error set) stops the task.
  virtual bool PrepareDestination(std::string& error) = 0;
  // Finishes the update after a successful unpack; false (with error set) stops the task.
  virtual bool PostExtract(const std::string& version, const std::string& variant,
                           std::string& error) = 0;
};

// isLauncher wins over isDelta.
std::unique_ptr<IUpdateStrategy> CreateUpdateStrategy(bool is_launcher, bool is_delta);

}  // namespace quellix
