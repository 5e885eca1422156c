// The benchmark's children and everything they start: spawning with a captured stream, waiting
// on it with a deadline, reading a process tree's memory and CPU from /proc, and ending a tree.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace quellix::bench {

using Clock = std::chrono::steady_clock;

// Makes this process the reaper of every orphan below it, so processes a child starts and leaves
// behind (the web engine's helpers) stay in this process's tree where they can be found and
// ended. Also turns SIGINT and SIGTERM into a flag the waits below look at, so an interrupted
// run still cleans up.
void BecomeSubreaper();
bool Interrupted();

struct Child {
  pid_t pid = -1;
  int out_fd = -1;  // the captured stream's read end, or -1
};

// Starts argv in a process group of its own. With capture_fd >= 0, that descriptor of the child
// (1 for its standard output, 3 for Xvfb's -displayfd) is a pipe read through out_fd; the rest of
// its output goes to /dev/null. With own_network, the child gets a network namespace of its own
// where the system allows it: the launcher's single-instance name lives there, so a launcher
// that some test runs meanwhile on this machine is not taken for the one being measured.
Child StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env_extra,
                   int capture_fd, bool own_network = false);

enum class WaitResult { kFound, kEnded, kTimedOut, kInterrupted };

// Reads fd until the text holds `marker`, the stream ends, the deadline passes or the run is
// interrupted.
WaitResult ReadUntil(int fd, const std::string& marker, Clock::time_point deadline,
                     std::string& text);
const char* Describe(WaitResult result);

// root and all its descendants, root first.
std::vector<pid_t> ProcessTree(pid_t root);

// From /proc/PID/smaps_rollup (0 when it cannot be read). PSS shares each page among the processes
// that map it, so it drops when other programs on the machine use the same libraries; private
// memory (pages no other process maps) does not depend on them.
struct Memory {
  double pss_mib = 0;
  double private_mib = 0;
};
Memory MemoryOf(pid_t pid);
double CpuSeconds(pid_t pid);  // user + system time so far
std::string ProcessName(pid_t pid);

// Ends the child's whole tree: SIGTERM to every process of it, SIGKILL to whatever is still
// there after grace, then reaps. Returns the processes of the tree still alive afterwards
// (should be none).
std::vector<pid_t> EndTree(const Child& child, std::chrono::milliseconds grace);

// Ends every process still below this one, as EndTree does; returns those still alive after.
std::vector<pid_t> EndAllDescendants(std::chrono::milliseconds grace);

// This process's descendants that are still running (zombies excluded).
std::vector<pid_t> LivingDescendants();

}  // namespace quellix::bench
