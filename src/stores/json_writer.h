#pragma once
// The exact text forms the stores write.
#include <cstdint>
#include <string>
#include <string_view>

namespace pelura::store_json {

// A JSON string literal: \" \\ \b \t \n \f \r, other controls as \u00xx,
// everything else (non-ASCII included) unchanged.
std::string quote(std::string_view text);

// The shortest decimal text that reads back to the same double. Integral
// values keep ".0"; magnitudes from 1e-5 up to (not including) 1e16 are
// written plainly, others as 1e-6 or 1.5e+16. Non-finite values, which JSON
// cannot hold, are written as null.
std::string number(double value);

inline std::string number(std::uint64_t value) { return std::to_string(value); }
inline const char* boolean(bool value) { return value ? "true" : "false"; }

}  // namespace pelura::store_json
