# Writes a C++ source holding the bytes of INPUT as the launcher's embedded page.
#   cmake -DINPUT=page.html -DOUTPUT=embedded_page_data.cpp -P embed_page.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Line breaks every 32 bytes keep the generated file readable by tools.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the page at build time; do not edit.\n"
  "#include \"resources/embedded_page.h\"\n\n"
  "namespace quellix {\nnamespace {\n"
  "// One extra zero byte so the data is never an empty array.\n"
  "const unsigned char kPage[] = {\n${bytes}0x00};\n"
  "}  // namespace\n\n"
  "std::string_view EmbeddedPageHtml() {\n"
  "  return std::string_view(reinterpret_cast<const char*>(kPage), ${size});\n"
  "}\n\n}  // namespace quellix\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
