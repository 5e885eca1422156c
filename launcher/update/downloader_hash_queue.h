// Hashes a download's bytes on a thread of its own, in the order they are handed over, so that the
// receiving thread only copies and writes them. A fixed pool of buffers bounds the memory: the
// receiving thread waits for a buffer only when hashing has fallen behind by the whole pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/hash/sha256_digest.h"

namespace quellix {

class HashQueue {
 public:
  // Feeds `digest`, which must not be touched by anyone else from the first Queue until Finish
  // returns (before it, the owner may still feed it earlier bytes, e.g. a resumed part file's).
  // `after_each`, when set, is called on the hashing thread with the size of each buffer once it is
  // hashed: off the receiving thread, it may do slow work (such as starting the disk write of what
  // was written).
  HashQueue(Sha256Digest& digest, size_t buffer_bytes, size_t buffer_count,
            std::function<void(size_t)> after_each = {});
  // Ends the thread; whatever is still queued is dropped unhashed.
  ~HashQueue();
  HashQueue(const HashQueue&) = delete;
  HashQueue& operator=(const HashQueue&) = delete;

  size_t buffer_bytes() const { return buffer_bytes_; }
  // A buffer of buffer_bytes() to fill; waits while every buffer is queued.
  char* TakeBuffer();
  // Queues the first `size` bytes of a buffer from TakeBuffer for hashing after those queued
  // before; the buffer comes back to the pool once hashed.
  void Queue(char* buffer, size_t size);
  // Puts a buffer from TakeBuffer back unhashed (its bytes never made it into the file).
  void GiveBack(char* buffer);
  // Waits until everything queued is hashed and ends the thread; the digest is complete then.
  void Finish();

 private:
  struct Job {
    char* buffer;
    size_t size;
  };

  void Run();
  void Stop(bool drain);

  Sha256Digest& digest_;
  const size_t buffer_bytes_;
  const size_t buffer_count_;
  std::function<void(size_t)> after_each_;
  std::vector<std::unique_ptr<char[]>> storage_;
  std::mutex mutex_;
  std::condition_variable job_queued_;
  std::condition_variable buffer_freed_;
  std::vector<char*> free_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  bool drain_ = false;
  bool inline_ = false;  // no thread could be started
  std::thread thread_;
};

}  // namespace quellix
