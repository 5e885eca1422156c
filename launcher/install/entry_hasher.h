// Hashes the files an extraction writes on a second thread, from the very buffers that are
// written, so that inflating and hashing share the machine's cores and no file is read back.
//
// The extracting thread takes a buffer, fills it, hands it over (Submit) and writes it; the
// hashing thread digests it and gives the buffer back. After a file's last bytes and its close,
// EndFile hands over the file's identity, and the digest is recorded under it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/hash/sha256_digest.h"
#include "launcher/install/extracted_digests.h"
#include "launcher/install/file_identity.h"

namespace quellix {

class EntryHasher {
 public:
  static constexpr size_t kBufferSize = 256 * 1024;

  explicit EntryHasher(ExtractedDigests& sink);
  // Hashes what was handed over, then stops the thread.
  ~EntryHasher();
  EntryHasher(const EntryHasher&) = delete;
  EntryHasher& operator=(const EntryHasher&) = delete;

  // False when no thread could be started; the hasher must then not be used.
  bool running() const { return thread_.joinable(); }

  // A buffer of kBufferSize bytes the caller may fill; waits while every buffer is being hashed.
  char* AcquireBuffer();
  // The next size bytes of the current file. The caller may go on reading (not writing) the
  // buffer until it acquires its next one.
  void Submit(char* buffer, size_t size);
  // The current file is complete and closed; a new file starts with the next Submit.
  void EndFile(const FileIdentity& identity);
  // The current file's bytes so far are no file's content (it failed): nothing is recorded.
  void DropFile();
  // Waits until everything handed over is hashed and recorded.
  void Drain();

 private:
  enum class Kind { kData, kEnd, kDrop, kStop };
  struct Item {
    Kind kind = Kind::kData;
    char* buffer = nullptr;
    size_t size = 0;
    FileIdentity identity;
  };

  void Push(Item item);
  void Run();

  ExtractedDigests& sink_;
  std::vector<std::unique_ptr<char[]>> storage_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<char*> free_;
  std::deque<Item> queue_;
  size_t busy_ = 0;  // items taken by the hashing thread and not yet done
  std::thread thread_;
};

}  // namespace quellix
