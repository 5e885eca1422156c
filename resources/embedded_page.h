// The page (one self-contained HTML document) compiled into the launcher at build time: the page
// built from ui/, or the small test page in resources/ when the page is not built.
#pragma once

#include <string_view>

namespace quellix {

std::string_view EmbeddedPageHtml();

}  // namespace quellix
