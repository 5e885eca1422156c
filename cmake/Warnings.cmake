# Warnings are errors for everything the project compiles.
add_compile_options(-Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor)
# GCC 12 at -O2 and above reports -Wrestrict for `"literal" + std::string` inside libstdc++
# itself (GCC bug 105329), a false positive that would fail every optimised build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)
endif()
