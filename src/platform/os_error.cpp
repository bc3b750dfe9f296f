/*
 * Turns system error numbers into the text, kind and number of a Failure. The error_code overloads
 * pass their value to the int versions, but only for the two standard categories whose values are
 * errno numbers on Linux.
 */
#include "platform/os_error.h"

#include <cerrno>
#include <cstring>

namespace pelura {
namespace {

// ENOTDIR counts as not found: a component of the path is no folder, so nothing can exist below
// it.
constexpr OsErrorKind kOsErrorKinds[] = {
    {EPERM, ErrorKind::permission_denied},
    {ENOENT, ErrorKind::not_found},
    {EACCES, ErrorKind::permission_denied},
    {ENOTDIR, ErrorKind::not_found},
};

bool is_os_category(const std::error_code& ec) {
  return ec.category() == std::system_category() || ec.category() == std::generic_category();
}

}  // namespace

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

std::string os_error_text(const std::error_code& ec) {
  if (is_os_category(ec)) return os_error_text(ec.value());
  return ec.message();
}

std::span<const OsErrorKind> os_error_kinds() { return kOsErrorKinds; }

ErrorKind os_error_kind(int error_number) {
  for (const OsErrorKind& entry : kOsErrorKinds)
    if (entry.error_number == error_number) return entry.kind;
  return ErrorKind::other;
}

Failure os_failure(int error_number) {
  return Failure{os_error_text(error_number), os_error_kind(error_number), error_number};
}

Failure os_failure(const std::error_code& ec) {
  // Another category's value could equal an errno number by chance and get the wrong kind, so only
  // the message is kept.
  if (!is_os_category(ec)) return Failure{ec.message()};
  return os_failure(ec.value());
}

}  // namespace pelura
