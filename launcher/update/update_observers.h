// The interfaces that carry the update pipeline's news outward: the downloader reports to an
// IDownloadObserver (the update manager), the update manager reports to an IUpdateObserver (the
// one that turns events into messages for the page, which lives in the bridge), and an apply
// task reports to an IApplyObserver. Observers are owned by nobody who uses them.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

class IDownloadObserver {
 public:
  virtual ~IDownloadObserver() = default;
  // Both byte counts cover the whole file, resume offset included. Speed in MB/s (MB = 1048576
  // bytes).
  virtual void OnDownloadProgress(uint64_t downloaded_bytes, uint64_t total_bytes,
                                  double speed_mbps, double remaining_seconds) = 0;
  // Once per failed download, with the reason the page shows.
  virtual void OnDownloadError(const std::string& message) = 0;
};

// State words of OnProgress and OnComplete.
inline constexpr char kStateDownloading[] = "downloading";
inline constexpr char kStateExtracting[] = "extracting";
inline constexpr char kStateInstalling[] = "installing";
inline constexpr char kStateComplete[] = "complete";

class IUpdateObserver {
 public:
  virtual ~IUpdateObserver() = default;
  virtual void OnProgress(int32_t percent, double speed_mb, int32_t remaining_seconds,
                          const std::string& state) = 0;
  virtual void OnError(const std::string& message) = 0;
  virtual void OnComplete(const std::string& state, bool staging_ready) = 0;
};

// Hears the end of an apply task (the staged engine swapped into place on the page's request).
class IApplyObserver {
 public:
  virtual ~IApplyObserver() = default;
  // applied: the staged engine is now the engine. engine_version: the installed engine's version
  // read after the swap ("0.0.0" when unreadable); empty when not applied.
  virtual void OnStagingApplied(bool applied, const std::string& engine_version) = 0;
};

}  // namespace quellix
