/*
 * Compares dotted version texts. ParseVersionComponents splits the text at each dot and reads
 * every piece with ParseComponent, a base-10 reader in the manner of strtol that maps out-of-range
 * values to 0. IsVersionNewer then compares the first three components in order.
 */
#include "launcher/probe/version_compare.h"

#include <limits>

namespace quellix {
namespace {

bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int32_t ParseComponent(std::string_view piece) {
  size_t i = 0;
  while (i < piece.size() && IsCSpace(piece[i])) ++i;
  bool negative = false;
  if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) negative = piece[i++] == '-';
  int64_t magnitude = 0;
  bool any_digit = false;
  for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
    any_digit = true;
    magnitude = magnitude * 10 + (piece[i] - '0');
    // Beyond any 32-bit value: the whole piece counts as 0, however many digits follow.
    if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) return 0;
  }
  if (!any_digit) return 0;
  const int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max() || value < std::numeric_limits<int32_t>::min()) {
    return 0;
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::vector<int32_t> ParseVersionComponents(std::string_view text) {
  std::vector<int32_t> components;
  if (text.empty()) return components;
  if (text.front() == 'v' || text.front() == 'V') text.remove_prefix(1);
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    // When dot is npos, dot - start wraps around and substr takes the rest; "1..2" yields an empty
    // middle piece, read as 0.
    components.push_back(ParseComponent(text.substr(start, dot - start)));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  while (components.size() < 3) components.push_back(0);
  return components;
}

bool IsVersionNewer(std::string_view a, std::string_view b) {
  if (a.empty()) return false;
  if (b.empty()) return true;
  const std::vector<int32_t> left = ParseVersionComponents(a);
  const std::vector<int32_t> right = ParseVersionComponents(b);
  for (size_t i = 0; i < 3; ++i) {
    if (left[i] != right[i]) return left[i] > right[i];
  }
  return false;
}

}  // namespace quellix
