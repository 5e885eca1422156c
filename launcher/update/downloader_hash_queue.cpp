/*
 * Runs the hashing thread behind HashQueue. Buffers come from a pool that grows up to
 * buffer_count, are filled by the caller, then queued as jobs that the thread hashes front to back
 * into the shared digest before putting each buffer back on the free list. One mutex guards the
 * pool, the job deque and the stop flags. job_queued_ wakes the thread, and buffer_freed_ wakes a
 * caller waiting in TakeBuffer. Stop sets the flags under the lock, then joins.
 */
#include "launcher/update/downloader_hash_queue.h"

#include <system_error>
#include <utility>

namespace quellix {

HashQueue::HashQueue(Sha256Digest& digest, size_t buffer_bytes, size_t buffer_count,
                     std::function<void(size_t)> after_each)
    : digest_(digest),
      buffer_bytes_(buffer_bytes),
      buffer_count_(buffer_count),
      after_each_(std::move(after_each)) {
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // A process at its thread or memory limit still downloads: each buffer is hashed as it is
    // queued, on the receiving thread.
    inline_ = true;
  }
}

HashQueue::~HashQueue() { Stop(/*drain=*/false); }

char* HashQueue::TakeBuffer() {
  std::unique_lock lock(mutex_);
  // Allocated as needed, so a small download never holds the whole pool.
  if (free_.empty() && storage_.size() < buffer_count_) {
    storage_.push_back(std::make_unique_for_overwrite<char[]>(buffer_bytes_));
    return storage_.back().get();
  }
  // Reached only once the pool is at its full count; the hashing thread or a GiveBack ends the
  // wait.
  buffer_freed_.wait(lock, [this] { return !free_.empty(); });
  char* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

void HashQueue::Queue(char* buffer, size_t size) {
  if (inline_) {
    digest_.Update(buffer, size);
    GiveBack(buffer);
    if (after_each_) after_each_(size);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({buffer, size});
  }
  job_queued_.notify_one();
}

void HashQueue::GiveBack(char* buffer) {
  {
    std::lock_guard lock(mutex_);
    free_.push_back(buffer);
  }
  buffer_freed_.notify_one();
}

void HashQueue::Finish() { Stop(/*drain=*/true); }

void HashQueue::Stop(bool drain) {
  {
    std::lock_guard lock(mutex_);
    // False in inline mode and after an earlier Stop, so Finish followed by the destructor joins
    // only once.
    if (!thread_.joinable()) return;
    stopping_ = true;
    drain_ = drain;
  }
  job_queued_.notify_one();
  thread_.join();
}

void HashQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    job_queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // When draining, the thread leaves only once jobs_ is empty; otherwise it leaves at the first
    // wake after stopping_ and drops the jobs left.
    if (jobs_.empty() || (stopping_ && !drain_)) return;
    const Job job = jobs_.front();
    jobs_.pop_front();
    // Hashing runs without the lock so TakeBuffer and Queue are not held up by it.
    lock.unlock();
    digest_.Update(job.buffer, job.size);
    lock.lock();
    free_.push_back(job.buffer);
    buffer_freed_.notify_one();
    if (after_each_) {
      lock.unlock();
      after_each_(job.size);
      lock.lock();
    }
  }
}

}  // namespace quellix
