/*
 * Builds JSON text for the page: JsonQuoted escapes a string into a quoted value, and
 * JsonObjectWriter appends one key and value per call, each call returning the writer so calls can
 * be chained.
 */
#include "launcher/bridge/json_writer.h"

#include <cmath>

#include "common/text/number_text.h"
#include "common/text/utf.h"

namespace quellix {

std::string JsonQuoted(std::string_view text) {
  std::string quoted = "\"";
  // Text that is not valid UTF-8 goes through a UTF-8 to UTF-16 to UTF-8 round trip first, so the
  // escaper works on that conversion's output.
  quoted += IsValidUtf8(text) ? JsonEscape(text) : JsonEscape(Utf16ToUtf8(Utf8ToUtf16(text)));
  quoted += '"';
  return quoted;
}

void JsonObjectWriter::Key(std::string_view key) {
  // No comma is written while the text has at most one character, that is, before the first key.
  if (text_.size() > 1) text_ += ',';
  text_ += '"';
  text_ += key;
  text_ += "\":";
}

JsonObjectWriter& JsonObjectWriter::String(std::string_view key, std::string_view value) {
  Key(key);
  text_ += JsonQuoted(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Integer(std::string_view key, int64_t value) {
  Key(key);
  text_ += FormatInteger(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Unsigned(std::string_view key, uint64_t value) {
  Key(key);
  text_ += FormatUnsigned(value);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Fixed(std::string_view key, double value, int decimals) {
  Key(key);
  // Infinities and NaN are written as 0 with the given decimals, since JSON has no form for them.
  text_ += FormatFixed(std::isfinite(value) ? value : 0.0, decimals);
  return *this;
}

JsonObjectWriter& JsonObjectWriter::Bool(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

}  // namespace quellix
