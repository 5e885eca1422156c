// Parameterised test cases print as their `name`, so CTest's test names stay the same from run to
// run (GoogleTest would otherwise print the case's raw bytes, addresses included). A test file
// brings this in with `using testing::PrintTo;` inside its own namespace so GoogleTest finds it.
#pragma once

#include <ostream>

namespace quellix::testing {

template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

}  // namespace quellix::testing
