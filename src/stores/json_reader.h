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
#include "core/result.h"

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
// returns around it; UTF-8 without a byte-order mark; no comments. The
// failure says why.
Result<Value> parse_text(std::string_view text);

// The same tree for a value that has already been parsed (a command
// argument), under the same depth rule; "recursion limit exceeded" when it
// nests deeper.
Result<Value> from_json(const Json& json);

// "invalid type: integer `5`, expected a string"
std::string invalid_type(const Value& found, std::string_view expected);

// Field readers: store the field into `out`, or fail with the mismatch text.
Status read_bool(const Value& v, bool& out);
Status read_string(const Value& v, std::string& out);
Status read_u64(const Value& v, std::uint64_t& out);
Status read_f64(const Value& v, double& out);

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
// field or fails with its mismatch text. Fails with the first error.
Status read_record(const Value& value, std::string_view record_name, const std::vector<FieldSpec>& fields,
                   const std::function<Status(std::size_t, const Value&)>& read_field);

}  // namespace pelura::store_json
