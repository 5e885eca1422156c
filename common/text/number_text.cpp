#include "common/text/number_text.h"

#include <charconv>

namespace quellix {
namespace {

template <typename Number, typename... Format>
std::string ToChars(Number value, Format... format) {
  // Enough for any double in fixed notation with a few hundred decimals; longer requests are cut
  // down to what fits rather than failing.
  char buffer[512];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
  if (error != std::errc()) return {};
  return std::string(buffer, end);
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 100) decimals = 100;
  return ToChars(value, std::chars_format::fixed, decimals);
}

std::string FormatInteger(int64_t value) { return ToChars(value); }

std::string FormatUnsigned(uint64_t value) { return ToChars(value); }

}  // namespace quellix
