/*
 * Implements quellixctl manifest, which writes the checksum manifest for one folder and reports
 * failure on standard error.
 */
#include <cstdio>
#include <string>

#include "common/text/utf.h"
#include "launcher/install/checksum_manifest_writer.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunManifest(const std::vector<std::string>& args) {
  // A leading dash is refused, so a mistyped option is never taken for a folder name.
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
    return UsageError("manifest", "manifest takes one folder");
  const Status written = WriteChecksumManifest(PathFromUtf8(args[0]));
  if (!written.ok()) {
    std::fprintf(stderr, "quellixctl: %s\n", written.message().c_str());
    return kExitFailed;
  }
  return kExitOk;
}

const Registration kRegistration({"manifest", "manifest DIR",
                                  "write DIR/checksums.txt listing every file below DIR",
                                  RunManifest});

}  // namespace
}  // namespace quellix::ctl
