#pragma once
#include <span>
#include <string>
#include <system_error>

#include "core/result.h"

namespace pelura {

// "No such file or directory (os error 2)"
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& ec);

// The error numbers that have a kind of their own, as config/errors.json
// lists them for the page; any other is of kind `other`.
struct OsErrorKind {
  int error_number;
  ErrorKind kind;
};
std::span<const OsErrorKind> os_error_kinds();
ErrorKind os_error_kind(int error_number);

// The system's failure: its text, its kind and its number.
Failure os_failure(int error_number);
Failure os_failure(const std::error_code& ec);

}  // namespace pelura
