// Platform seam: the download's output file, written straight from the receive buffer. Opened
// exclusively by one download at a time; closed on every path by the destructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace quellix {

class PartFile {
 public:
  PartFile() = default;
  ~PartFile();
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  // Opens for writing, creating the file when missing: `append` keeps the content and writes at
  // its end, otherwise the file is emptied first. On failure returns false with the system's error
  // number.
  bool Open(const std::filesystem::path& path, bool append, int& error_code);
  // Writes all bytes; false with the system's error number when they could not all be written.
  bool Write(const char* data, size_t size, int& error_code);
  void Close();

 private:
  intptr_t handle_ = -1;
};

}  // namespace quellix
