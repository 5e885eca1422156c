/*
 * Builds `Error` values and renders them as "category code: message" text. The two helpers only
 * fill the struct, moving the message in. `Describe` looks up the category's name in a fixed
 * switch.
 */
#include "common/result/result.h"

namespace quellix {

Error SystemError(int code, std::string message) {
  return Error{ErrorCategory::kSystem, code, std::move(message)};
}

Error MakeError(ErrorCategory category, std::string message, int code) {
  return Error{category, code, std::move(message)};
}

namespace {
const char* CategoryName(ErrorCategory category) {
  switch (category) {
    case ErrorCategory::kSystem:
      return "system";
    case ErrorCategory::kNetwork:
      return "network";
    case ErrorCategory::kHttp:
      return "http";
    case ErrorCategory::kArchive:
      return "archive";
    case ErrorCategory::kVerification:
      return "verification";
    case ErrorCategory::kDiskSpace:
      return "disk space";
    case ErrorCategory::kBusy:
      return "busy";
    case ErrorCategory::kCancelled:
      return "cancelled";
    case ErrorCategory::kInvalidInput:
      return "invalid input";
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an int. Every
  // named category returns inside the switch.
  return "unknown";
}
}  // namespace

std::string Describe(const Error& error) {
  // For example, SystemError(13, "Permission denied") gives "system 13: Permission denied".
  return std::string(CategoryName(error.category)) + " " + std::to_string(error.code) + ": " +
         error.message;
}

}  // namespace quellix
