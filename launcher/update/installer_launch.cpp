/*
 * Verifies and starts the launcher's downloaded installer through one open file.
 * StartLauncherInstaller opens the file, optionally hashes it with HashOpenFile, marks that same
 * open file executable, runs the caller's hook, and spawns from it with arguments from
 * InstallerArguments and LauncherDirectory. Because the check, the permission change and the start
 * all act on the object opened first, renaming something else onto the path later changes nothing.
 */
#include "launcher/update/installer_launch.h"

#include <cerrno>
#include <memory>
#include <system_error>

#include "common/hash/sha256.h"
#include "common/hash/sha256_digest.h"
#include "common/process/process.h"
#include "common/text/utf.h"
#include "launcher/layout/install_layout.h"
#include "launcher/log/diagnostic_log.h"

namespace quellix {
namespace {

constexpr size_t kReadBufferSize = 0x10000;

// Lower-case hex, two digits per byte, high nibble first: the byte 0xA7 gives "a7", so a 32-byte
// digest yields 64 characters.
std::string ToHex(const Sha256Digest::Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (const uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

// The digest of everything read from the open file, from its start.
Result<std::string> HashOpenFile(ProgramFile& file) {
  Sha256Digest digest;
  const auto buffer = std::make_unique<char[]>(kReadBufferSize);
  for (;;) {
    const Result<size_t> got = ReadProgramFile(file, buffer.get(), kReadBufferSize);
    if (!got.ok()) return got.error();
    // A zero-byte read marks the end, so an empty file hashes as the digest of no input.
    if (*got == 0) break;
    if (!digest.Update(buffer.get(), *got)) {
      return MakeError(ErrorCategory::kVerification, "the digest provider failed", EIO);
    }
  }
  Sha256Digest::Bytes bytes{};
  if (!digest.Finish(bytes)) {
    return MakeError(ErrorCategory::kVerification, "the digest provider failed", EIO);
  }
  return ToHex(bytes);
}

}  // namespace

std::vector<std::string> InstallerArguments(const std::filesystem::path& launcher_directory) {
  // Separate arguments: the folder needs no quoting, whatever characters it holds.
  return {"/SILENT", "/SP-", "/NOICONS", "/DIR=" + PathToUtf8(launcher_directory)};
}

std::filesystem::path LauncherDirectory() {
  std::filesystem::path directory = GetBaseDirectory();
  std::error_code ec;
  if (directory.empty()) directory = std::filesystem::current_path(ec);
  directory = std::filesystem::absolute(directory, ec).lexically_normal();
  // Example: "/opt/q/" stays "/opt/q/" after lexically_normal and has no filename, so parent_path
  // gives "/opt/q". A bare root "/" has no relative path and is kept.
  if (!directory.has_filename() && directory.has_relative_path()) {
    directory = directory.parent_path();  // drop a trailing separator
  }
  return directory;
}

Status StartLauncherInstaller(const std::filesystem::path& setup_path,
                              std::string_view expected_sha256,
                              const InstallerStartHook& before_start) {
  Result<ProgramFile> file = OpenProgramFile(setup_path);
  if (!file.ok()) return file.error();

  // An empty expected digest skips hashing, so the file is started unverified.
  if (!expected_sha256.empty()) {
    const Result<std::string> digest = HashOpenFile(file.value());
    if (!digest.ok()) return digest.error();
    // Case is ignored because ToHex writes lower case, while the expected hex may be upper case.
    if (!DigestsEqualIgnoringCase(expected_sha256, *digest)) {
      LogUpdateManager("The installer does not match its checksum; it is not started.");
      // EACCES: what the system answers for a program it will not run.
      return MakeError(ErrorCategory::kVerification,
                       "the installer does not match its checksum: " + *digest, EACCES);
    }
  }
  // Acts on the open file, not on the path, so the execute bit goes to the object that was hashed.
  const Status executable = MakeExecutable(file.value());
  if (!executable.ok()) {
    // Starting it will fail and report the system's error number; keep the reason in the log.
    LogUpdateManager("Could not make the installer executable: " + executable.message());
  }
  // The hook runs after hashing and the permission change but before the spawn. Whatever it does
  // to the path cannot reach the open file.
  if (before_start) before_start();

  SpawnRequest request;
  request.program = setup_path;
  request.arguments = InstallerArguments(LauncherDirectory());
  // Only the start's status is returned; the process is not waited for.
  const Result<ProcessId> started = SpawnProcess(file.value(), request);
  return started.status();
}

}  // namespace quellix
