#pragma once
// JSON value model used across the host. ordered_json keeps keys in insertion
// order, which is the order records are declared in.
#include <nlohmann/json.hpp>

namespace pelura {
using Json = nlohmann::ordered_json;
}
