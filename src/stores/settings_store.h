#pragma once
// The user's settings record and settings.json.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "stores/json_reader.h"

namespace pelura {

struct AppSettings {
  bool recursive_subdirectories = true;
  std::string theme = "system";
  std::string language;  // empty: follow the operating system's language
  std::uint64_t autoplay_interval_ms = 2000;
  double wheel_zoom_step = 0.1;

  bool operator==(const AppSettings&) const = default;
};

// The record from a parsed value: an object (camelCase keys, plus the
// snake_case spellings of the first and fourth fields) or an array of the five
// values. Every field is required; the error texts are the command's details.
Result<AppSettings> read_app_settings(const store_json::Value& value);
Result<AppSettings> read_app_settings(const Json& value);
// The file's text; a malformed text is an error as well.
Result<AppSettings> read_app_settings_text(std::string_view text);

// The file's text: one field a line, two-blank indent, no final line break.
std::string serialize_app_settings(const AppSettings& settings);
// The record as a JSON value, keys in declaration order (answers and events).
Json app_settings_to_json(const AppSettings& settings);

// settings.json read afresh; the defaults whenever it can't be found, read or
// parsed. Never writes.
AppSettings load_settings();
// Writes settings.json whole; the error text on failure.
Status save_settings(const AppSettings& settings);

}  // namespace pelura
