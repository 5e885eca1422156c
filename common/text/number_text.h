// Numbers as text, the same under every process locale. The window toolkit sets the locale from
// the user's environment at start-up, and the C library's formatting would then write a decimal
// comma; messages, logs and files are read by programs that expect a dot.
#pragma once

#include <cstdint>
#include <string>

namespace quellix {

// Fixed notation with exactly `decimals` digits after a dot ("%.*f" in the "C" locale).
// Not-a-number and infinities come out as "nan", "inf" and "-inf".
std::string FormatFixed(double value, int decimals);

// Decimal digits with a leading minus for negative values, no grouping.
std::string FormatInteger(int64_t value);
std::string FormatUnsigned(uint64_t value);

}  // namespace quellix
