#pragma once
#include <string>
#include <system_error>

namespace pelura {

// "No such file or directory (os error 2)"
std::string os_error_text(int error_number);
std::string os_error_text(const std::error_code& ec);

}  // namespace pelura
