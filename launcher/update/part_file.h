// Platform seam: the download's output file, written straight from the receive buffer. Opened
// exclusively by one download at a time; closed on every path by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "common/hash/sha256_digest.h"

namespace quellix {

class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Opens for writing, creating the file owner-only when missing: `append` keeps the content and
  // writes at its end, otherwise the file is emptied first. A symbolic link at the path is refused
  // (ELOOP), never followed: a planted link must not make the download write somewhere else. On
  // failure returns false with the system's error number.
  bool Open(const std::filesystem::path& path, bool append, int& error_code);
  // Opens an existing part file for reading only (and flushing), refusing a link like Open.
  bool OpenExisting(const std::filesystem::path& path, int& error_code);
  // Reads exactly `size` bytes from the start; false when fewer are there.
  bool Read(char* data, size_t size, int& error_code);
  // Feeds the file's first `size` bytes to the digest; false when they cannot all be read.
  bool HashPrefix(uint64_t size, Sha256Digest& digest, int& error_code);
  // Writes all bytes; false with the system's error number when they could not all be written.
  bool Write(const char* data, size_t size, int& error_code);
  // Starts writing `size` bytes from `offset` out to the disk without waiting for them, so that
  // Flush later has little left to do. Best effort: nothing is reported.
  void StartWriteback(uint64_t offset, uint64_t size);
  // Flushes the content to the disk, so a power loss after the file is moved into place cannot
  // leave an empty or short package behind. It is also the only place where a disk that accepted
  // the writes but refused them on write-back (a thinly provisioned volume, a full host under a
  // disk image) says so: each write succeeded.
  bool Flush(int& error_code);
  void Close();

 private:
  intptr_t handle_ = -1;
};

// Makes `folder` (creating it when missing) a folder only its owner can enter: the packages and
// programs downloaded there are neither readable nor replaceable by other users. A link or a
// folder owned by someone else is refused. False with the system's error number.
bool PreparePrivateFolder(const std::filesystem::path& folder, int& error_code);

}  // namespace quellix
