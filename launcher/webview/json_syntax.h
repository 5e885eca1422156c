// A strict JSON syntax check (RFC 8259) for text the host hands to the page: the page receives the
// parsed value, so text that is not JSON is refused before it reaches the page.
#pragma once

#include <string_view>

namespace quellix {

inline constexpr int kMaxJsonNesting = 256;

// True when the whole text is one JSON value (surrounding white space allowed) nested at most
// kMaxJsonNesting deep.
bool IsValidJson(std::string_view text);

}  // namespace quellix
