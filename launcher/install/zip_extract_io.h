// The file-system side of the zip extractor, one backend per platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "launcher/install/file_identity.h"

namespace quellix::zip_io {

// Whether this platform's file names ignore letter case (decides the containment comparison).
extern const bool kFileNamesIgnoreCase;

// Opens the archive read-only as a C stream; null when it cannot be opened.
std::FILE* OpenArchiveStream(const std::filesystem::path& zip);

// Where the archive stream stands, in bytes from its start; -1 when unknown.
int64_t StreamPosition(std::FILE* stream);

// Reads size bytes of the archive from offset; false unless all of them were read.
bool ReadAt(std::FILE* stream, int64_t offset, void* buffer, size_t size);

// Hands stretches of an archive that were already unpacked back to the file system. The archive
// keeps its size and reads zeros there. Only a hint: where the archive cannot be opened for
// writing or its file system keeps no holes, nothing is freed and nothing fails.
class ArchiveSpaceRelease {
 public:
  explicit ArchiveSpaceRelease(const std::filesystem::path& zip);
  ~ArchiveSpaceRelease();
  ArchiveSpaceRelease(const ArchiveSpaceRelease&) = delete;
  ArchiveSpaceRelease& operator=(const ArchiveSpaceRelease&) = delete;

  // Frees the whole pages of the archive between the two offsets.
  void Release(uint64_t from, uint64_t to);

 private:
  intptr_t handle_ = -1;
};

// Creates the folder and any missing parents; the outcome is left to later steps to notice.
void CreateFolders(const std::filesystem::path& folder);

// One extracted file: created or truncated, never followed through a symbolic link, and
// refused when the existing file is read-only (as the Windows open refuses it).
class EntryOutput {
 public:
  EntryOutput() = default;
  ~EntryOutput();
  EntryOutput(const EntryOutput&) = delete;
  EntryOutput& operator=(const EntryOutput&) = delete;

  bool Open(const std::filesystem::path& target);
  bool Write(const char* data, size_t size);
  // Flushes and closes; false when the data did not reach the file. `executable` marks a program
  // the archive stored with execute permission (POSIX only: Windows has no such bit). identity,
  // when given, receives the finished file's identity; failing to read it fails the close.
  bool Close(bool executable, FileIdentity* identity = nullptr);

 private:
  int fd_ = -1;
  // Bytes written so far, and where the part not yet handed to the disk begins (POSIX only).
  uint64_t written_ = 0;
  uint64_t writeback_from_ = 0;
};

}  // namespace quellix::zip_io
