#pragma once
// A strict reader for the stores' JSON files and record arguments.
//
// nlohmann's value model folds a repeated key into one, so the files are
// parsed into a tree of our own that keeps every member in source order; the
// record readers then see duplicates and report them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace pelura::store_json {

struct Member;

struct Value {
  enum class Kind { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;     // Kind::Integer: negative integers only
  std::uint64_t unsigned_ = 0;  // Kind::Unsigned
  double floating = 0;          // Kind::Float: written with a fraction or exponent
  std::string string;
  std::vector<Value> array;
  std::vector<Member> object;  // every member, repeated keys included, in order
};

struct Member {
  std::string key;
  Value value;
};

// Objects and arrays nested deeper than this are refused, the outermost
// counting as the first level.
inline constexpr int kMaxDepth = 127;

// Exactly one JSON value with only blanks, tabs, line feeds and carriage
// returns around it; UTF-8 without a byte-order mark; no comments. On failure
// `error` (when given) says why.
std::optional<Value> parse_text(std::string_view text, std::string* error = nullptr);

// The same tree for a value that has already been parsed (a command
// argument), under the same depth rule; none (with "recursion limit
// exceeded" in `error`) when it nests deeper.
std::optional<Value> from_json(const Json& json, std::string* error = nullptr);

// "invalid type: integer `5`, expected a string"
std::string invalid_type(const Value& found, std::string_view expected);

// Field readers: nullopt on success, else the mismatch text.
std::optional<std::string> read_bool(const Value& v, bool& out);
std::optional<std::string> read_string(const Value& v, std::string& out);
std::optional<std::string> read_u64(const Value& v, std::uint64_t& out);
std::optional<std::string> read_f64(const Value& v, double& out);

// The outcome of reading one record: a value or the reader's error text.
template <class T>
struct ReadResult {
  std::optional<T> value;
  std::string error;

  static ReadResult ok(T v) { return {std::move(v), {}}; }
  static ReadResult fail(std::string text) { return {std::nullopt, std::move(text)}; }
  explicit operator bool() const { return value.has_value(); }
};

// "duplicate field `theme`", "missing field `language`",
// "invalid length 4, expected struct AppSettings with 5 elements".
std::string duplicate_field(std::string_view key);
std::string missing_field(std::string_view key);
std::string invalid_length(std::size_t length, std::string_view expected);

// One field of a record: its key and, for some, a second accepted spelling.
struct FieldSpec {
  std::string_view key;
  std::string_view alias;
};

// Reads a record given as an object (keys in any order, unknown ones skipped,
// a field met twice an error, every field required) or as an array of its
// field values in order. `read_field(index, value)` checks and stores one
// field and answers its mismatch text. Returns the first error, or nullopt.
std::optional<std::string> read_record(
    const Value& value, std::string_view record_name, const std::vector<FieldSpec>& fields,
    const std::function<std::optional<std::string>(std::size_t, const Value&)>& read_field);

}  // namespace pelura::store_json
