// The one rule for turning the bytes of a stored name (an archive entry, a line of a package
// list) into text, shared by every reader of names in the launcher and the updater.
#pragma once

#include <string>
#include <string_view>

namespace quellix::path {

// The bytes read as UTF-8, whatever else they might have been meant as: each byte that is not
// part of a well-formed sequence becomes U+FFFD. Well-formed text comes back unchanged. The
// extractor names files this way, so every list that names those files must read them so too.
std::string NameBytesToUtf8(std::string_view bytes);

}  // namespace quellix::path
