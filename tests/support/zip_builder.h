// Writes real zip archives for tests, through libzip. Entry names are stored byte for byte as
// given, so archives can hold names a well-behaved tool would refuse: "../x", "C:x", duplicate
// names, invalid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quellix::testing {

// kBzip2: a method zip tools know but engine packages never use.
enum class ZipMethod { kStored, kDeflate, kBzip2 };

class ZipBuilder {
 public:
  // A file entry holding the given bytes.
  ZipBuilder& AddFile(std::string raw_name, std::string bytes,
                      ZipMethod method = ZipMethod::kDeflate);
  // A file entry encrypted with AES-256 under the password.
  ZipBuilder& AddEncryptedFile(std::string raw_name, std::string bytes, std::string password);
  // A file entry whose bytes are read from a file on disk when the archive is written, so large
  // archives need not sit in memory.
  ZipBuilder& AddFileFromDisk(std::string raw_name, std::filesystem::path source,
                              ZipMethod method = ZipMethod::kDeflate);
  // A file entry whose Unix mode marks it executable (0755), as packers on Unix store programs.
  ZipBuilder& AddExecutableFile(std::string raw_name, std::string bytes);
  // A directory entry: no data, marked as a directory in its attributes (both the DOS bit and
  // the Unix mode). The name is stored as given; pass a trailing '/' for the usual form.
  ZipBuilder& AddDirectory(std::string raw_name);
  // A Unix symbolic-link entry: the data is the link target, the mode says S_IFLNK.
  ZipBuilder& AddSymlink(std::string raw_name, std::string target);

  // Writes the archive, replacing any file at that path. False with a reason on failure.
  bool Write(const std::filesystem::path& zip_path, std::string* error = nullptr) const;

  size_t size() const { return entries_.size(); }

 private:
  enum class Kind { kFile, kExecutable, kDiskFile, kDirectory, kSymlink };
  struct Entry {
    std::string raw_name;
    std::string bytes;
    std::filesystem::path source;
    ZipMethod method = ZipMethod::kDeflate;
    Kind kind = Kind::kFile;
    std::string password;  // empty: not encrypted
  };
  std::vector<Entry> entries_;
};

// Where an entry's stored (possibly compressed) data lies inside an archive written above.
struct ZipEntryLocation {
  uint64_t local_header_offset = 0;
  uint64_t data_offset = 0;
  uint64_t compressed_size = 0;
};

// Reads the central directory of a plain (not zip64) archive. False when it cannot be parsed.
bool LocateZipEntry(const std::filesystem::path& zip_path, size_t index,
                    ZipEntryLocation* location);

// Flips one byte in the middle of the entry's stored data, so reading it back fails its CRC-32
// check (stored entries) or its inflation (deflated ones). False when the entry has no data.
bool CorruptZipEntryData(const std::filesystem::path& zip_path, size_t index);

}  // namespace quellix::testing
