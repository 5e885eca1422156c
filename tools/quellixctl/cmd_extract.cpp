#include <cstdio>
#include <string>

#include "common/text/utf.h"
#include "launcher/install/zip_extract.h"
#include "tools/quellixctl/command_table.h"

namespace quellix::ctl {
namespace {

int RunExtract(const std::vector<std::string>& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty())
    return UsageError("extract", "extract takes a zip file and a folder");
  const Status extraction = ExtractZipToDirectory(PathFromUtf8(args[0]), PathFromUtf8(args[1]));
  // The same words and number the update pipeline logs.
  std::printf("Extraction HRESULT: %d\n", static_cast<int>(ExtractionHresult(extraction)));
  // The number says only that it failed; the reason goes beside it.
  if (!extraction.ok()) std::fprintf(stderr, "quellixctl: %s\n", extraction.message().c_str());
  return extraction.ok() ? kExitOk : kExitFailed;
}

const Registration kRegistration({"extract", "extract ZIP DIR",
                                  "unpack ZIP into DIR with the launcher's path rules",
                                  RunExtract});

}  // namespace
}  // namespace quellix::ctl
