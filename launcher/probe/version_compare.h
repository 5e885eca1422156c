// IsVersionNewer: the host's comparison of dotted version texts such as "1.2.0" or "v1.10".
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace quellix {

// A version text's numbers: an optional leading "v" or "V" dropped, split at every ".", each
// piece read like the C runtime's base-10 string-to-long (leading white space and a sign allowed,
// trailing non-digits ignored; no digits or outside the 32-bit range gives 0), padded with zeros
// to at least three components. Empty text gives no components at all.
std::vector<int32_t> ParseVersionComponents(std::string_view text);

// True when a is strictly newer than b over the first three components. An empty a is never
// newer; any non-empty a is newer than an empty b.
bool IsVersionNewer(std::string_view a, std::string_view b);

}  // namespace quellix
