/*
 * Implements quellixctl sha256: the digest of one file, or of a text passed after --text.
 */
#include <cstdio>

#include "common/hash/sha256.h"
#include "common/text/utf.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunSha256(const std::vector<std::string>& args) {
  std::string digest;
  // A lone "--text" is a usage error rather than a file name.
  if (args.size() == 1 && args[0] != "--text") {
    digest = ComputeFileSha256(PathFromUtf8(args[0]));
    // An empty digest is taken as a file that could not be read.
    if (digest.empty()) {
      std::fprintf(stderr, "quellixctl: cannot read %s\n", args[0].c_str());
      return kExitFailed;
    }
  } else if (args.size() == 2 && args[0] == "--text") {
    digest = ComputeStringSha256(args[1]);
  } else {
    return UsageError("sha256", "sha256 takes a FILE or --text TEXT");
  }
  std::printf("%s\n", digest.c_str());
  // The empty check also covers the --text path.
  return digest.empty() ? kExitFailed : kExitOk;
}

const Registration kRegistration({"sha256", "sha256 FILE | sha256 --text TEXT",
                                  "SHA-256 of a file, or of a text as UTF-16LE", RunSha256});

}  // namespace
}  // namespace quellix::ctl
