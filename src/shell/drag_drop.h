#pragma once
#include <string>
#include <vector>

#include "core/json.h"

namespace pelura::shell {

// {"paths": [...]}, the payload of "drag-drop".
Json drag_drop_payload(const std::vector<std::string>& paths);

}  // namespace pelura::shell
