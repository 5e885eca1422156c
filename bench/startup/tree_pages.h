// The memory a process tree would take on a machine of its own. PSS splits a library page among
// every process on the machine that maps it, so the same launcher measures lower while other
// programs using WebKit run beside it; counting each resident page of the tree once does not
// depend on them.
#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace quellix::bench {

// MiB of distinct physical pages resident in the processes, each page counted once however many
// of them map it; nothing when the page frames cannot be read (they need CAP_SYS_ADMIN).
std::optional<double> DistinctResidentMib(const std::vector<pid_t>& pids);

}  // namespace quellix::bench
