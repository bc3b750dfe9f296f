#pragma once
// The words of a type-mismatch error, shared by the argument reader and the
// stores' record reader.
#include <string>
#include <string_view>

namespace pelura {

enum class FoundKind { Null, Boolean, Integer, Float, String, Sequence, Map };

// How the error names what it found: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"x\"", "sequence", "map". `literal` is the
// value's own JSON text; null, sequences and maps don't show it.
std::string describe_found(FoundKind kind, std::string_view literal);

// "invalid type: <found>, expected <expected>"
std::string type_mismatch_text(FoundKind kind, std::string_view literal, std::string_view expected);

}  // namespace pelura
