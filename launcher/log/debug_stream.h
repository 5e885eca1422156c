// Platform seam: the debugger output stream (standard error on Linux, OutputDebugStringW on
// Windows). Texts carry their own prefix and line end.
#pragma once

#include <functional>
#include <string_view>

namespace quellix {

void WriteDebugStream(std::string_view text);

// Tests capture the stream here; pass an empty function to restore the platform stream.
void SetDebugStreamSinkForTesting(std::function<void(std::string_view)> sink);

}  // namespace quellix
