/*
 * Counts the distinct physical pages resident across a set of processes. For each pid it takes the
 * mappings that have resident pages from /proc/PID/smaps, reads their 8-byte entries from
 * /proc/PID/pagemap with pread, and puts the frame number of every present page into one set, so a
 * page mapped by several processes counts once. The set's size times the page size gives the MiB.
 */
#include "bench/startup/tree_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_set>

namespace quellix::bench {
namespace {

// In a pagemap entry, bit 63 marks the page as present in RAM and bits 0 to 54 hold its frame
// number.
constexpr uint64_t kPresent = uint64_t{1} << 63;
constexpr uint64_t kFrameMask = (uint64_t{1} << 55) - 1;

struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
};

// Mappings with resident pages only: the web engine reserves many GiB of address space it never
// touches, and walking those page by page would take minutes.
std::vector<Range> ResidentRanges(pid_t pid) {
  std::vector<Range> ranges;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  Range current;
  for (std::string line; std::getline(smaps, line);) {
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    // A mapping's header line starts with "start-end" before its first space and has no colon
    // after that space; field lines such as "Rss: 12 kB" fail this test.
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        line.find(':') > space) {
      current.start = std::strtoull(line.substr(0, dash).c_str(), nullptr, 16);
      current.end = std::strtoull(line.substr(dash + 1, space - dash - 1).c_str(), nullptr, 16);
    } else if (line.rfind("Rss:", 0) == 0 && std::atol(line.c_str() + 4) > 0) {
      // The Rss line comes after its header, so current still holds that mapping's range.
      ranges.push_back(current);
    }
  }
  return ranges;
}

}  // namespace

std::optional<double> DistinctResidentMib(const std::vector<pid_t>& pids) {
  const auto page_size = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  std::unordered_set<uint64_t> frames;
  bool any_frame = false;
  for (pid_t pid : pids) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY);
    if (fd < 0) continue;
    std::vector<uint64_t> entries;
    for (const Range& range : ResidentRanges(pid)) {
      // One entry per page: 0x1000-0x3000 with 4096-byte pages gives 2 entries.
      entries.resize((range.end - range.start) / page_size);
      const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(uint64_t));
      // The entry index is the virtual page number, so start 0x3000 reads from byte 3 * 8 = 24.
      if (pread(fd, entries.data(), static_cast<size_t>(bytes),
                static_cast<off_t>(range.start / page_size * sizeof(uint64_t))) != bytes) {
        // A short read skips the whole range, and its pages go uncounted.
        continue;
      }
      for (uint64_t entry : entries) {
        if ((entry & kPresent) == 0) continue;
        const uint64_t frame = entry & kFrameMask;
        any_frame = any_frame || frame != 0;
        frames.insert(frame);
      }
    }
    close(fd);
  }
  // Without the privilege every frame reads as 0.
  if (!any_frame) return std::nullopt;
  // For example, 51200 frames of 4096 bytes give 200 MiB.
  return static_cast<double>(frames.size() * page_size) / (1024.0 * 1024.0);
}

}  // namespace quellix::bench
