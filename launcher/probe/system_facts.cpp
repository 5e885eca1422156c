#include "launcher/probe/system_facts.h"

namespace quellix {

ProcessorNumbers ProcessorNumbersForMachine(std::string_view machine) {
  struct Row {
    std::string_view machine;
    ProcessorNumbers numbers;
  };
  // PROCESSOR_AMD_X8664 / _ARCHITECTURE_AMD64, PROCESSOR_INTEL_PENTIUM / _ARCHITECTURE_INTEL,
  // and PROCESSOR_ARCHITECTURE_ARM64 / _ARM, for which Windows reports no processor type.
  static constexpr Row kRows[] = {
      {"x86_64", {8664, 9}}, {"amd64", {8664, 9}}, {"i686", {586, 0}}, {"i586", {586, 0}},
      {"i386", {386, 0}},    {"aarch64", {0, 12}}, {"arm64", {0, 12}}, {"armv7l", {0, 5}},
  };
  for (const Row& row : kRows) {
    if (row.machine == machine) return row.numbers;
  }
  return {0, 0xFFFF};
}

uint32_t FoldFileSystemId(uint64_t id) {
  return static_cast<uint32_t>(id) ^ static_cast<uint32_t>(id >> 32);
}

}  // namespace quellix
