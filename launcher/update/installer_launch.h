// Starts the launcher's downloaded installer silently, targeting the launcher's own folder, and
// does not wait for it. The file is opened once: its checksum is taken, the execute permission a
// download lacks on POSIX is added, and the program is started, all through that one open file,
// so a file put in its place in the shared temporary folder afterwards is never run.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result/result.h"

namespace quellix {

// The installer's arguments: "/SILENT", "/SP-", "/NOICONS", "/DIR=" + the launcher's folder.
std::vector<std::string> InstallerArguments(const std::filesystem::path& launcher_directory);

// The launcher's folder (the install's base folder) without a trailing separator.
std::filesystem::path LauncherDirectory();

// Runs after the checksum and before the start; tests change the folder there.
using InstallerStartHook = std::function<void()>;

// expected_sha256 is the package's digest in hex (empty: not checked). A kVerification error when
// the open file does not match it, a kSystem error with the system's error number when the file
// cannot be opened or started.
Status StartLauncherInstaller(const std::filesystem::path& setup_path,
                              std::string_view expected_sha256,
                              const InstallerStartHook& before_start = {});

}  // namespace quellix
