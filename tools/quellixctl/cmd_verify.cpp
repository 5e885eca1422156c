/*
 * Implements quellixctl verify. It checks a folder against its checksum manifest, by full hashing
 * or, with --fast, by metadata only, and prints PASS or FAIL together with the mode.
 */
#include <cstdio>
#include <string>

#include "common/text/utf.h"
#include "launcher/install/checksum_manifest.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunVerify(const std::vector<std::string>& args) {
  std::string folder;
  bool fast = false;
  for (const std::string& arg : args) {
    // Each of --fast and a folder is taken once. A repeat, a second folder or any other dash
    // argument is a usage error.
    if (arg == "--fast" && !fast) {
      fast = true;
    } else if (!arg.empty() && arg[0] != '-' && folder.empty()) {
      folder = arg;
    } else {
      return UsageError("verify", "unexpected argument '" + arg + "'");
    }
  }
  if (folder.empty()) return UsageError("verify", "verify takes a folder");

  const bool passed = VerifyChecksums(PathFromUtf8(folder), !fast);
  std::printf("%s %s\n", passed ? "PASS" : "FAIL", fast ? "FAST_METADATA" : "FULL_HASH");
  return passed ? kExitOk : kExitFailed;
}

const Registration kRegistration({"verify", "verify DIR [--fast]",
                                  "check DIR against DIR/checksums.txt (--fast: metadata only)",
                                  RunVerify});

}  // namespace
}  // namespace quellix::ctl
