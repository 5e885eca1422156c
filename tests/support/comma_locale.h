// Switches the process to a locale that writes a decimal comma for the life of the object, as the
// window toolkit does at start-up for a user with such a locale. The machine needs the locale
// generated (scripts/bootstrap.sh does it).
#pragma once

#include <clocale>
#include <string>

namespace quellix::testing {

class CommaLocale {
 public:
  static constexpr char kName[] = "de_DE.UTF-8";
  static constexpr char kHowToInstall[] =
      "the de_DE.UTF-8 locale is missing: run scripts/bootstrap.sh "
      "(localedef -i de_DE -f UTF-8 de_DE.UTF-8)";

  CommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current != nullptr ? current : "C";
    active_ = std::setlocale(LC_ALL, kName) != nullptr;
  }
  ~CommaLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // True when the locale is in force (and really writes a comma).
  bool active() const {
    if (!active_) return false;
    const std::lconv* conventions = std::localeconv();
    return conventions != nullptr && conventions->decimal_point != nullptr &&
           std::string(conventions->decimal_point) == ",";
  }

 private:
  std::string previous_;
  bool active_ = false;
};

}  // namespace quellix::testing
