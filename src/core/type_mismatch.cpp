/*
 * Words a type-mismatch error in two steps, naming the found value by its kind and then joining
 * that to the caller's expectation.
 */
#include "core/type_mismatch.h"

namespace pelura {

std::string describe_found(FoundKind kind, std::string_view literal) {
  switch (kind) {
    case FoundKind::Null: return "null";
    case FoundKind::Boolean: return "boolean `" + std::string(literal) + "`";
    case FoundKind::Integer: return "integer `" + std::string(literal) + "`";
    case FoundKind::Float: return "floating point `" + std::string(literal) + "`";
    // No backquotes here, as the literal is JSON text and brings its own double quotes.
    case FoundKind::String: return "string " + std::string(literal);
    case FoundKind::Sequence: return "sequence";
    case FoundKind::Map: return "map";
  }
  // Reached only by a number cast to FoundKind that matches no enumerator.
  return "value";
}

std::string type_mismatch_text(FoundKind kind, std::string_view literal, std::string_view expected) {
  return "invalid type: " + describe_found(kind, literal) + ", expected " + std::string(expected);
}

}  // namespace pelura
