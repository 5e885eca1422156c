#include "launcher/bridge/json_fields.h"

#include <limits>

namespace quellix {

bool ContainsFragment(std::string_view text, std::string_view fragment) {
  return text.find(fragment) != std::string_view::npos;
}

std::string ExtractJsonString(std::string_view text, std::string_view key) {
  const std::string fragment = "\"" + std::string(key) + "\":\"";
  const size_t start = text.find(fragment);
  if (start == std::string_view::npos) return {};
  const size_t value_start = start + fragment.size();
  const size_t end = text.find('"', value_start);
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(value_start, end - value_start));
}

std::string CleanDownloadUrl(std::string value) {
  // Replacing a pair can form a new one with a backslash just before it, so the next search
  // starts one character back: the same result as searching from the start each time.
  for (size_t at = value.find("\\/"); at != std::string::npos;
       at = value.find("\\/", at == 0 ? 0 : at - 1)) {
    value.replace(at, 2, "/");
  }
  return value;
}

uint64_t ExtractJsonUnsigned(std::string_view text, std::string_view key) {
  const std::string fragment = "\"" + std::string(key) + "\":";
  const size_t start = text.find(fragment);
  if (start == std::string_view::npos) return 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t value = 0;
  bool saturated = false;
  for (size_t i = start + fragment.size(); i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') break;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (saturated || value > (kMax - digit) / 10) {
      saturated = true;
      continue;
    }
    value = value * 10 + digit;
  }
  return saturated ? kMax : value;
}

bool ExtractIsDelta(std::string_view text) { return ContainsFragment(text, "\"isDelta\":true"); }

}  // namespace quellix
