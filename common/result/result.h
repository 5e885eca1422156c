// The one error convention across modules: a failure is a value carrying a category, a code and a
// message. Modules return `Status` or `Result<T>`; only the edges that log or talk to the page turn
// an error into the exact texts and numbers those formats define.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace quellix {

enum class ErrorCategory {
  kSystem,        // an operating-system call failed; code is errno / GetLastError()
  kNetwork,       // transport failed; code is the HTTP library's or the system's
  kHttp,          // the server answered with an unusable status; code is the status
  kArchive,       // a package could not be read or unpacked
  kVerification,  // contents do not match what they must be (digests, manifests, sizes)
  kDiskSpace,     // not enough free space
  kBusy,          // something else holds the resource or a task is already running
  kCancelled,     // stopped on request
  kInvalidInput,  // malformed input from a caller, a file or the page
};

struct Error {
  ErrorCategory category = ErrorCategory::kSystem;
  int code = 0;
  std::string message;
};

// Success, or an `Error`.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error error) : error_(std::move(error)) {}  // NOLINT: implicit so `return Error{…}` reads

  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  // Only valid when !ok().
  const Error& error() const { return *error_; }
  const std::string& message() const { return error_->message; }

 private:
  std::optional<Error> error_;
};

// A value, or an `Error`.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT: implicit for `return value;`
  Result(Error error) : state_(std::move(error)) {}  // NOLINT: implicit for `return Error{…};`

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  // Only valid when ok().
  const T& value() const& { return std::get<T>(state_); }
  T& value() & { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  const T& operator*() const& { return value(); }
  const T* operator->() const { return &value(); }

  // Only valid when !ok().
  const Error& error() const { return std::get<Error>(state_); }
  const std::string& message() const { return error().message; }
  Status status() const { return ok() ? Status::Ok() : Status(error()); }

 private:
  std::variant<T, Error> state_;
};

// Shorthands that read as the failure they describe.
Error SystemError(int code, std::string message);
Error MakeError(ErrorCategory category, std::string message, int code = 0);

// "category code: message", for command-line output and test failure messages.
std::string Describe(const Error& error);

}  // namespace quellix
