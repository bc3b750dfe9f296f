#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/app_handle.h"

namespace pelura {

// The first window, opened once the loop is ready: "main", on argv[1] if
// given. Returns an error text when the window can't be built or focused.
std::optional<std::string> setup_app(AppHandle& app, const std::vector<std::string>& args);

}  // namespace pelura
