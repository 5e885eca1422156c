/*
 * Tests the fingerprint's source text and digest on fixed fields, how the digest reacts to name
 * and volume changes, this Linux machine's own fields, and the helpers that map a machine type to
 * Windows processor numbers and fold a 64-bit file system id into 32 bits.
 */
#include "launcher/probe/device_fingerprint.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/statvfs.h>
#endif
#ifndef _WIN32
#include <unistd.h>
#endif

#include "common/hash/sha256.h"
#include "launcher/probe/system_facts.h"

namespace quellix {
namespace {

TEST(DeviceFingerprint, SourceTextJoinsTheFiveFields) {
  // An empty computer name still leaves its separator, so that text starts with "|".
  const struct {
    FingerprintFields fields;
    const char* source;
  } cases[] = {
      {{"DESKTOP-7Q2M", "C:\\", 3735928559u, 8664, 9}, "DESKTOP-7Q2M|C:\\|3735928559|8664|9"},
      {{"", "D:\\", 0, 586, 0}, "|D:\\|0|586|0"},
      {{"build-host", "/", 42, 0, 12}, "build-host|/|42|0|12"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildFingerprintSource(c.fields), c.source);
    // The digest must equal a hash of the expected text itself, which ties the fingerprint to
    // exactly this format.
    EXPECT_EQ(ComputeDeviceFingerprintFrom(c.fields), ComputeStringSha256(c.source));
  }
}

TEST(DeviceFingerprint, ChangesWithNameOrVolume) {
  const FingerprintFields base{"host", "/", 1234, 8664, 9};
  FingerprintFields renamed = base;
  renamed.computer_name = "host2";
  FingerprintFields reformatted = base;
  reformatted.volume_serial = 1235;
  const std::string digest = ComputeDeviceFingerprintFrom(base);
  // 64 characters: SHA-256's 32 bytes written as hex.
  EXPECT_EQ(digest.size(), 64u);
  EXPECT_NE(ComputeDeviceFingerprintFrom(renamed), digest);
  EXPECT_NE(ComputeDeviceFingerprintFrom(reformatted), digest);
  // Recomputing the base gives the same digest, so the differences above come only from the
  // changed fields.
  EXPECT_EQ(ComputeDeviceFingerprintFrom(base), digest);
}

#ifndef _WIN32
TEST(DeviceFingerprint, ThisMachinesFieldsAreItsOwnAndStable) {
  const FingerprintFields fields = ReadFingerprintFields();
  char host[256] = {};
  // Passing sizeof host - 1 keeps the zeroed last byte as a terminator even if the name is cut
  // short.
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  EXPECT_EQ(fields.computer_name, host);
  EXPECT_EQ(fields.system_root, "/");
  struct statvfs root {};
  ASSERT_EQ(statvfs("/", &root), 0);
  // On Linux the volume serial is the root file system's id, folded.
  EXPECT_EQ(fields.volume_serial, FoldFileSystemId(root.f_fsid));
#if defined(__x86_64__)
  EXPECT_EQ(fields.processor_type, 8664u);
  EXPECT_EQ(fields.processor_architecture, 9u);
#endif
  const std::string first = ComputeDeviceFingerprint();
  EXPECT_EQ(first.size(), 64u);
  EXPECT_EQ(first, ComputeStringSha256(BuildFingerprintSource(fields)));
  EXPECT_EQ(ComputeDeviceFingerprint(), first);
}
#endif

TEST(DeviceFingerprint, ProcessorNumbersPerMachineType) {
  // Unknown machine names, including the empty one, get type 0 and architecture 0xFFFF.
  const struct {
    const char* machine;
    ProcessorNumbers numbers;
  } cases[] = {
      {"x86_64", {8664, 9}}, {"i686", {586, 0}},       {"aarch64", {0, 12}},
      {"armv7l", {0, 5}},    {"riscv64", {0, 0xFFFF}}, {"", {0, 0xFFFF}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ProcessorNumbersForMachine(c.machine), c.numbers) << c.machine;
  }
}

TEST(DeviceFingerprint, FileSystemIdFoldsBothHalves) {
  // The halves are XORed, so an id with only bit 32 set folds to 1 rather than losing its high
  // half.
  const struct {
    uint64_t id;
    uint32_t serial;
  } cases[] = {
      {0, 0},
      {0xDEADBEEF, 0xDEADBEEF},
      {0x00000001'00000000ull, 1},
      {0x12345678'9ABCDEF0ull, 0x12345678u ^ 0x9ABCDEF0u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoldFileSystemId(c.id), c.serial) << std::hex << c.id;
  }
}

}  // namespace
}  // namespace quellix
