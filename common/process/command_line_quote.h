// Builds a Windows command line that CommandLineToArgvW (and the C runtime) splits back into the
// same arguments: the program always in double quotes, other arguments quoted only when they
// hold white space or a quote or are empty, with backslashes doubled before a quote.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellix {

std::string QuoteCommandLineArgument(std::string_view argument);

std::string BuildCommandLine(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace quellix
