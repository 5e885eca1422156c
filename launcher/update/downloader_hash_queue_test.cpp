#include "launcher/update/downloader_hash_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/hash/sha256.h"
#include "tests/support/named_case.h"

namespace quellix {
namespace {

using testing::PrintTo;

std::string RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

std::string DigestOf(const std::string& bytes) {
  Sha256Digest digest;
  digest.Update(bytes.data(), bytes.size());
  return FinishSha256Hex(digest);
}

struct QueueCase {
  const char* name;
  size_t buffer_bytes;
  size_t buffer_count;
  size_t prefix_bytes;  // hashed before the queue starts, like a resumed part file
  size_t total_bytes;
};

class HashQueueTest : public ::testing::TestWithParam<QueueCase> {};

// Whatever the pool size, and however often the caller has to wait for a free buffer, the digest
// covers the earlier bytes, then every queued buffer in order.
TEST_P(HashQueueTest, DigestCoversPrefixThenBuffersInOrder) {
  const QueueCase& c = GetParam();
  const std::string bytes = RandomBytes(c.total_bytes, 5);
  Sha256Digest digest;
  digest.Update(bytes.data(), c.prefix_bytes);
  {
    HashQueue queue(digest, c.buffer_bytes, c.buffer_count);
    size_t at = c.prefix_bytes;
    while (at < bytes.size()) {
      char* buffer = queue.TakeBuffer();
      // Buffers are filled to varying lengths, as a transfer's last one is.
      const size_t size = std::min({c.buffer_bytes, bytes.size() - at, 1 + at % c.buffer_bytes});
      std::memcpy(buffer, bytes.data() + at, size);
      queue.Queue(buffer, size);
      at += size;
    }
    queue.Finish();
  }
  EXPECT_EQ(FinishSha256Hex(digest), DigestOf(bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, HashQueueTest,
                         ::testing::Values(QueueCase{"OneBuffer", 4096, 1, 0, 300000},
                                           QueueCase{"SeveralBuffers", 65536, 4, 0, 1000000},
                                           QueueCase{"AfterAPrefix", 65536, 3, 77777, 900000},
                                           QueueCase{"NothingQueued", 1024, 2, 500, 500}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Threads of this process, read from /proc; none to read on Windows (Wine maps the path to a
// folder that does not list this program's threads), where only the ending itself is checked.
std::optional<size_t> ThreadCount() {
#ifdef _WIN32
  return std::nullopt;
#else
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator("/proc/self/task")) {
    ++count;
  }
  return count;
#endif
}

// A transfer that stops (cancelled, failed) with every buffer queued and one taken still ends
// the hashing thread; nothing waits for ever and the taken buffer may be given back.
TEST(HashQueueStopTest, EndingWithTheQueueFullLeavesNoThread) {
  for (const bool finish : {false, true}) {
    Sha256Digest digest;
    std::optional<size_t> threads_with_queue;
    {
      HashQueue queue(digest, 1 << 20, 3);
      // Counted with the queue's thread running (a sanitizer may have started one of its own
      // with it, which stays).
      threads_with_queue = ThreadCount();
      std::vector<char*> taken;
      for (int i = 0; i < 3; ++i) taken.push_back(queue.TakeBuffer());
      queue.Queue(taken[0], 1 << 20);
      queue.Queue(taken[1], 1 << 20);
      queue.GiveBack(taken[2]);
      char* last = queue.TakeBuffer();  // waits until one is free
      queue.GiveBack(last);
      if (finish) queue.Finish();
    }
    if (threads_with_queue) {
      EXPECT_EQ(ThreadCount(), *threads_with_queue - 1);
    }
  }
}

}  // namespace
}  // namespace quellix
