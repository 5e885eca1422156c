#include "launcher/install/entry_hasher.h"

#include <string>
#include <system_error>
#include <utility>

#include "common/hash/sha256.h"

namespace quellix {
namespace {

// Enough that neither side waits on the other for the short stalls of a write or a page fault,
// few enough that the buffers stay in the cache.
constexpr size_t kBufferCount = 6;

}  // namespace

EntryHasher::EntryHasher(ExtractedDigests& sink) : sink_(sink) {
  for (size_t i = 0; i < kBufferCount; ++i) {
    storage_.push_back(std::make_unique<char[]>(kBufferSize));
    free_.push_back(storage_.back().get());
  }
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // No thread to be had: the caller extracts without digests, and the check reads the files.
  }
}

EntryHasher::~EntryHasher() {
  if (!thread_.joinable()) return;
  Push(Item{Kind::kStop, nullptr, 0, {}});
  thread_.join();
}

char* EntryHasher::AcquireBuffer() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  char* buffer = free_.back();
  free_.pop_back();
  return buffer;
}

void EntryHasher::Submit(char* buffer, size_t size) { Push(Item{Kind::kData, buffer, size, {}}); }

void EntryHasher::EndFile(const FileIdentity& identity) {
  Push(Item{Kind::kEnd, nullptr, 0, identity});
}

void EntryHasher::DropFile() { Push(Item{Kind::kDrop, nullptr, 0, {}}); }

void EntryHasher::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void EntryHasher::Push(Item item) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(item));
  }
  changed_.notify_all();
}

void EntryHasher::Run() {
  std::optional<Sha256Digest> digest;
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return !queue_.empty(); });
      item = std::move(queue_.front());
      queue_.pop_front();
      ++busy_;
    }
    if (item.kind == Kind::kStop) return;
    if (!digest) digest.emplace();
    switch (item.kind) {
      case Kind::kData:
        digest->Update(item.buffer, item.size);
        break;
      case Kind::kEnd: {
        // A provider failure leaves no digest: the check then reads the file from disk.
        std::string hex = FinishSha256Hex(*digest);
        if (!hex.empty()) sink_.Record(item.identity, std::move(hex));
        digest.reset();
        break;
      }
      case Kind::kDrop:
      case Kind::kStop:
        digest.reset();
        break;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (item.kind == Kind::kData) free_.push_back(item.buffer);
      --busy_;
    }
    changed_.notify_all();
  }
}

}  // namespace quellix
