// Digests of files taken as they were written, so a check right afterwards need not read them
// again. A digest is handed out only while the file at the asked path is still the very file that
// was written (same volume, file number, size and times); anything else must be hashed from disk.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "launcher/install/file_identity.h"

namespace quellix {

class ExtractedDigests {
 public:
  // Thread-safe. A later record for the same file replaces the earlier one.
  void Record(const FileIdentity& identity, std::string digest);
  // The recorded digest of the file now at path, or empty when it has none or has changed since.
  std::string Lookup(const std::filesystem::path& path) const;
  void Clear();
  size_t size() const;

 private:
  struct Entry {
    FileIdentity identity;
    std::string digest;
  };
  mutable std::mutex mutex_;
  std::map<std::pair<uint64_t, uint64_t>, Entry> entries_;
};

}  // namespace quellix
