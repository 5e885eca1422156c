// Turns PCI name-database entries into a model text a user recognises: "NVIDIA GeForce RTX 4070"
// rather than "NVIDIA Corporation" + "AD104 [GeForce RTX 4070]".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quellix {

// The marketing name is the bracketed tail of the database's device name when it has one
// (otherwise the whole name), prefixed by the short vendor name ("NVIDIA", "AMD", "Intel"; other
// vendors keep their database name) unless it already starts with it. Empty when the device name
// is empty.
std::string ComposePciModelText(uint32_t vendor_id, std::string_view vendor_database_name,
                                std::string_view device_database_name);

}  // namespace quellix
