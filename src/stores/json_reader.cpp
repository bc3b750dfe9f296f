/*
 * Turns JSON into Value trees and reads typed records out of them, reporting a fault as text. A
 * tree comes from file text through parse_text or from a Json already in memory through from_json;
 * both sort integers into the same kinds and stop at the same depth. read_record then matches a
 * tree to a list of fields and passes each match to a callback, which can use readers such as
 * read_string and read_u64. The first fault met ends the work and becomes the message.
 */
#include "stores/json_reader.h"

#include <cmath>

#include "core/type_mismatch.h"
#include "stores/json_writer.h"

namespace pelura::store_json {
namespace {

// Builds our tree from nlohmann's SAX events; nlohmann does the lexing
// (UTF-8 checks, escapes, numbers), we keep repeated keys and bound the depth.
class TreeBuilder {
 public:
  using json = nlohmann::json;

  bool null() { return attach(Value{}); }
  bool boolean(bool b) {
    Value v;
    v.kind = Value::Kind::Boolean;
    v.boolean = b;
    return attach(std::move(v));
  }
  bool number_integer(json::number_integer_t n) {
    Value v;
    // Integers from zero up are kept as Unsigned, so Integer always means a negative number.
    // read_u64 relies on this.
    if (n >= 0) {
      v.kind = Value::Kind::Unsigned;
      v.unsigned_ = static_cast<std::uint64_t>(n);
    } else {
      v.kind = Value::Kind::Integer;
      v.integer = n;
    }
    return attach(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    Value v;
    v.kind = Value::Kind::Unsigned;
    v.unsigned_ = n;
    return attach(std::move(v));
  }
  bool number_float(json::number_float_t d, const json::string_t&) {
    if (!std::isfinite(d)) return fail("number out of range");
    Value v;
    v.kind = Value::Kind::Float;
    v.floating = d;
    return attach(std::move(v));
  }
  bool string(json::string_t& s) {
    Value v;
    v.kind = Value::Kind::String;
    // The parser passes its string by mutable reference, so the text can be moved out without a
    // copy.
    v.string = std::move(s);
    return attach(std::move(v));
  }
  bool binary(json::binary_t&) { return fail("unexpected binary value"); }

  bool start_object(std::size_t) { return open(Value::Kind::Object); }
  bool key(json::string_t& k) {
    // The key waits in the slot of the innermost open object until its value is complete and
    // attach takes it.
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Value::Kind::Array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) { return fail(e.what()); }

  // Stays empty until the outermost value is complete.
  std::optional<Value> root;
  std::string error;

 private:
  bool fail(std::string text) {
    // The first message is kept. Returning false makes the parser stop.
    if (error.empty()) error = std::move(text);
    return false;
  }
  bool open(Value::Kind kind) {
    // kMaxDepth containers may be open at once; the next one is refused before anything is pushed.
    if (static_cast<int>(open_.size()) >= kMaxDepth) return fail("recursion limit exceeded");
    Value v;
    v.kind = kind;
    open_.push_back(std::move(v));
    // Grows and shrinks together with open_, so keys_.back() belongs to the innermost container.
    // An array gets a slot too, which stays unused.
    keys_.emplace_back();
    return true;
  }
  bool close() {
    // The container is taken off both stacks before it is attached, so that attach sees its parent
    // and the key waiting there. For {"a":[1,2]} the array collects 1 and 2, is closed, and then
    // joins the object under "a".
    Value done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return attach(std::move(done));
  }
  bool attach(Value v) {
    if (open_.empty()) {
      root = std::move(v);
    } else if (open_.back().kind == Value::Kind::Array) {
      open_.back().array.push_back(std::move(v));
    } else {
      // Appends without looking for the same key, so repeats survive for read_record to report.
      open_.back().object.push_back(Member{std::move(keys_.back()), std::move(v)});
    }
    return true;
  }

  std::vector<Value> open_;
  std::vector<std::string> keys_;
};

}  // namespace

Result<Value> parse_text(std::string_view text) {
  // nlohmann skips a byte-order mark silently; the files must not carry one.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return Failure{"expected value at line 1 column 1"};
  TreeBuilder builder;
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                      /*strict=*/true, /*ignore_comments=*/false);
  // A missing root counts as failure as well, and the generic text is used when no callback left a
  // message.
  if (!ok || !builder.root) return Failure{builder.error.empty() ? "invalid JSON" : builder.error};
  return std::move(*builder.root);
}

namespace {

// Depth-first copy that stops before it nests past kMaxDepth, so a hostile
// argument cannot exhaust the stack.
bool copy_json(const Json& json, int depth, Value& v) {
  switch (json.type()) {
    case Json::value_t::boolean:
      v.kind = Value::Kind::Boolean;
      v.boolean = json.get<bool>();
      break;
    case Json::value_t::number_integer: {
      auto n = json.get<std::int64_t>();
      // The same split as in TreeBuilder: a signed value that is not negative becomes Unsigned.
      if (n >= 0) {
        v.kind = Value::Kind::Unsigned;
        v.unsigned_ = static_cast<std::uint64_t>(n);
      } else {
        v.kind = Value::Kind::Integer;
        v.integer = n;
      }
      break;
    }
    case Json::value_t::number_unsigned:
      v.kind = Value::Kind::Unsigned;
      v.unsigned_ = json.get<std::uint64_t>();
      break;
    case Json::value_t::number_float:
      v.kind = Value::Kind::Float;
      v.floating = json.get<double>();
      break;
    case Json::value_t::string:
      v.kind = Value::Kind::String;
      v.string = json.get<std::string>();
      break;
    case Json::value_t::array:
      // The outermost value has depth 1, so kMaxDepth nested containers pass and one more fails,
      // just as in TreeBuilder::open.
      if (depth > kMaxDepth) return false;
      v.kind = Value::Kind::Array;
      v.array.reserve(json.size());
      for (const auto& item : json) {
        v.array.emplace_back();
        // Fills the new element in place; a failure deeper down is passed straight up and leaves a
        // partial tree, which from_json drops.
        if (!copy_json(item, depth + 1, v.array.back())) return false;
      }
      break;
    case Json::value_t::object:
      if (depth > kMaxDepth) return false;
      v.kind = Value::Kind::Object;
      v.object.reserve(json.size());
      for (const auto& [key, item] : json.items()) {
        v.object.push_back(Member{key, {}});
        if (!copy_json(item, depth + 1, v.object.back().value)) return false;
      }
      break;
    default: break;  // null (and binary, which no argument carries)
  }
  return true;
}

}  // namespace

Result<Value> from_json(const Json& json) {
  Value v;
  if (copy_json(json, 1, v)) return v;
  return Failure{"recursion limit exceeded"};
}

namespace {

// Both integer kinds are one kind in messages; the split matters just for storage and range.
FoundKind found_kind(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return FoundKind::Null;
    case Value::Kind::Boolean: return FoundKind::Boolean;
    case Value::Kind::Integer:
    case Value::Kind::Unsigned: return FoundKind::Integer;
    case Value::Kind::Float: return FoundKind::Float;
    case Value::Kind::String: return FoundKind::String;
    case Value::Kind::Array: return FoundKind::Sequence;
    case Value::Kind::Object: return FoundKind::Map;
  }
  return FoundKind::Null;
}

// Null, arrays and objects have no literal and give empty text; their kind alone describes them in
// a message.
std::string literal(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Boolean: return v.boolean ? "true" : "false";
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Unsigned: return std::to_string(v.unsigned_);
    case Value::Kind::Float: return number(v.floating);
    case Value::Kind::String: return quote(v.string);
    default: return {};
  }
}

}  // namespace

std::string invalid_type(const Value& found, std::string_view expected) {
  return type_mismatch_text(found_kind(found), literal(found), expected);
}

Status read_bool(const Value& v, bool& out) {
  // On a wrong kind the caller's variable is left as it was; read_string and read_u64 do the same.
  if (v.kind != Value::Kind::Boolean) return Failure{invalid_type(v, "a boolean")};
  out = v.boolean;
  return {};
}

Status read_string(const Value& v, std::string& out) {
  if (v.kind != Value::Kind::String) return Failure{invalid_type(v, "a string")};
  out = v.string;
  return {};
}

Status read_u64(const Value& v, std::uint64_t& out) {
  // A negative number has the right type but the wrong range, so -5 is reported as an invalid
  // value rather than an invalid type. A float is a type fault, even 3.0.
  if (v.kind == Value::Kind::Integer)
    return Failure{"invalid value: " + describe_found(found_kind(v), literal(v)) + ", expected u64"};
  if (v.kind != Value::Kind::Unsigned) return Failure{invalid_type(v, "u64")};
  out = v.unsigned_;
  return {};
}

Status read_f64(const Value& v, double& out) {
  switch (v.kind) {
    case Value::Kind::Float: out = v.floating; break;
    // Whole numbers are accepted where a float is wanted. Above 2^53 the conversion may round.
    case Value::Kind::Unsigned: out = static_cast<double>(v.unsigned_); break;
    case Value::Kind::Integer: out = static_cast<double>(v.integer); break;
    default: return Failure{invalid_type(v, "f64")};
  }
  // TreeBuilder refuses numbers that are not finite, but copy_json takes floats as they come, so
  // those are caught here.
  if (!std::isfinite(out)) return Failure{"number out of range"};
  return {};
}

std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }
std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// Reads a record from an object, by name, or from an array, by position in the list of fields. It
// stops at the first fault, when the callback may already have stored earlier fields, so the
// caller must discard its half-filled record on failure.
Status read_record(const Value& value, std::string_view record_name, const std::vector<FieldSpec>& fields,
                   const std::function<Status(std::size_t, const Value&)>& read_field) {
  std::string record = "struct " + std::string(record_name);

  if (value.kind == Value::Kind::Object) {
    std::vector<bool> seen(fields.size(), false);
    for (const auto& member : value.object) {
      // Looks for the field by key or, where one is given, by alias. An empty alias is skipped so
      // that an empty member name cannot match it.
      std::size_t index = 0;
      while (index < fields.size() && member.key != fields[index].key &&
             (fields[index].alias.empty() || member.key != fields[index].alias))
        ++index;
      // Unknown members are ignored, even when they repeat.
      if (index == fields.size()) continue;
      // Key and alias share one index, so a record giving both counts as a duplicate, reported
      // under the main key.
      if (seen[index]) return Failure{duplicate_field(fields[index].key)};
      seen[index] = true;
      if (auto read = read_field(index, member.value); !read) return read;
    }
    // Runs after the members were read, so a bad value is reported ahead of a missing field. Of
    // several missing fields the first in the list is named.
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!seen[i]) return Failure{missing_field(fields[i].key)};
    return {};
  }

  if (value.kind == Value::Kind::Array) {
    std::string expected =
        record + " with " + std::to_string(fields.size()) + (fields.size() == 1 ? " element" : " elements");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // With three fields and two elements, i reaches 2 and the text is "invalid length 2,
      // expected struct BookmarkEntry with 3 elements" for that record.
      if (i >= value.array.size()) return Failure{invalid_length(i, expected)};
      if (auto read = read_field(i, value.array[i]); !read) return read;
    }
    // Surplus elements are checked last, so a fault inside one of the expected elements is
    // reported first.
    if (value.array.size() > fields.size())
      return Failure{invalid_length(value.array.size(), "fewer elements in array")};
    return {};
  }

  return Failure{invalid_type(value, record)};
}

}  // namespace pelura::store_json
