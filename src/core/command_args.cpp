/*
 * Checks and converts the page's JSON arguments. Typed getters look a key up through find, test
 * the JSON type and end in fail on a mismatch, which throws the full error text. The optional
 * getters turn an absent or null key into no value, but still refuse a wrong type.
 */
#include "core/command_args.h"

#include <cmath>

#include "core/type_mismatch.h"

namespace pelura {
namespace {

FoundKind found_kind(const Json& v) {
  switch (v.type()) {
    case Json::value_t::boolean: return FoundKind::Boolean;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return FoundKind::Integer;
    case Json::value_t::number_float: return FoundKind::Float;
    case Json::value_t::string: return FoundKind::String;
    case Json::value_t::array: return FoundKind::Sequence;
    case Json::value_t::object: return FoundKind::Map;
    // Takes null and also the kinds not listed above, such as binary.
    default: return FoundKind::Null;
  }
}

std::string checked_path(const CommandArgs& args, const char* key, std::string text) {
  if (text.find('\0') != std::string::npos)
    args.fail(key, "invalid value: a path holding a NUL character, expected a path");
  return text;
}

}  // namespace

std::string json_type_mismatch(const Json& found, const std::string& expected) {
  // Null counts as primitive, so it is excluded by hand. The number 5 passes on the text "5",
  // while an array or object passes an empty one.
  const bool shows_literal = found.is_primitive() && !found.is_null();
  return type_mismatch_text(found_kind(found), shows_literal ? found.dump() : std::string(), expected);
}

// The pointer leads into the caller's JSON, so it is good only while that value lives unchanged.
// Arguments that are not an object count as having no keys.
const Json* CommandArgs::find(const char* key) const {
  if (!args_.is_object()) return nullptr;
  auto it = args_.find(key);
  return it == args_.end() ? nullptr : &*it;
}

void CommandArgs::fail(const char* key, const std::string& detail) const {
  throw InvalidArgs("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + detail);
}

// A key holding null is present and is returned; the typed getter then refuses it as a mismatch.
const Json& CommandArgs::required(const char* key) const {
  const Json* v = find(key);
  if (!v) fail(key, "command " + command_ + " missing required key " + key);
  return *v;
}

std::string CommandArgs::string(const char* key) const {
  const Json& v = required(key);
  if (!v.is_string()) fail(key, json_type_mismatch(v, "a string"));
  return v.get<std::string>();
}

bool CommandArgs::boolean(const char* key) const {
  const Json& v = required(key);
  if (!v.is_boolean()) fail(key, json_type_mismatch(v, "a boolean"));
  return v.get<bool>();
}

std::uint32_t CommandArgs::u32(const char* key) const {
  const Json& v = required(key);
  // A non-negative number may be stored as signed or unsigned, so both are accepted. 4294967295
  // passes, 4294967296 fails the range check inside, -1 fails at the integer check after this
  // block, and 5.0 is a float and ends as a type mismatch.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0)) {
    auto n = v.get<std::uint64_t>();
    if (n <= 0xFFFFFFFFull) return static_cast<std::uint32_t>(n);
    fail(key, "invalid value: integer `" + v.dump() + "`, expected u32");
  }
  if (v.is_number_integer()) fail(key, "invalid value: integer `" + v.dump() + "`, expected u32");
  fail(key, json_type_mismatch(v, "u32"));
}

std::optional<std::string> CommandArgs::optional_string(const char* key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(key, json_type_mismatch(*v, "a string"));
  return v->get<std::string>();
}

std::optional<bool> CommandArgs::optional_boolean(const char* key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_boolean()) fail(key, json_type_mismatch(*v, "a boolean"));
  return v->get<bool>();
}

std::optional<std::uint32_t> CommandArgs::optional_u32(const char* key) const {
  const Json* v = find(key);
  if (!v || v->is_null()) return std::nullopt;
  // Looks the key up again so that the range rules stay in one place.
  return u32(key);
}

// string runs first, so a missing key or wrong type is reported before the NUL check.
std::string CommandArgs::path(const char* key) const { return checked_path(*this, key, string(key)); }

std::optional<std::string> CommandArgs::optional_path(const char* key) const {
  auto text = optional_string(key);
  if (!text) return text;
  return checked_path(*this, key, std::move(*text));
}

}  // namespace pelura
