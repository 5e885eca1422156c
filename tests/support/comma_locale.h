// Switches the process to a locale that writes a decimal comma for the life of the object, as the
// window toolkit does at start-up for a user with such a locale. On Linux the machine needs the
// locale generated (scripts/bootstrap.sh does it); the Windows C runtime knows its own names.
#pragma once

#include <clocale>
#include <string>

namespace quellix::testing {

class CommaLocale {
 public:
#ifdef _WIN32
  static constexpr const char* kNames[] = {"German_Germany.1252", "de-DE", "German"};
  static constexpr char kHowToInstall[] = "the C runtime knows no German locale";
#else
  static constexpr const char* kNames[] = {"de_DE.UTF-8"};
  static constexpr char kHowToInstall[] =
      "the de_DE.UTF-8 locale is missing: run scripts/bootstrap.sh "
      "(localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
#endif

  CommaLocale() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current != nullptr ? current : "C";
    for (const char* name : kNames) {
      active_ = std::setlocale(LC_ALL, name) != nullptr;
      if (active_) break;
    }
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
