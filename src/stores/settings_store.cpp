/*
 * Converts one settings record to and from JSON and keeps it in a single file. File text and
 * command values become the same kind of tree, which one record reader checks, so both obey the
 * same field rules. Loading falls back to the defaults on failure, while saving checks the two
 * texts before it replaces the file. Nothing is cached and no lock is taken here, so callers that
 * load, change and save have to keep those steps in order themselves.
 */
#include "stores/settings_store.h"

#include "platform/utf8_text.h"
#include "stores/json_writer.h"
#include "stores/store_files.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

using store_json::FieldSpec;
using store_json::Value;

constexpr const char* kFileName = "settings.json";

// The positions are the indices read_app_settings switches on, and also the order of the array
// form, so a field moved here has to move there too.
const std::vector<FieldSpec>& settings_fields() {
  static const std::vector<FieldSpec> fields = {
      {"recursiveSubdirectories", "recursive_subdirectories"}, {"theme", ""},         {"language", ""},
      {"autoplayIntervalMs", "autoplay_interval_ms"},          {"wheelZoomStep", ""},
  };
  return fields;
}

// Key and written value of each field, in declaration order.
std::vector<std::pair<std::string_view, std::string>> written_fields(const AppSettings& s) {
  // The values are finished JSON text, quotes and escapes included; serialize_app_settings adds
  // them unchanged.
  return {
      {"recursiveSubdirectories", store_json::boolean(s.recursive_subdirectories)},
      {"theme", store_json::quote(s.theme)},
      {"language", store_json::quote(s.language)},
      {"autoplayIntervalMs", store_json::number(s.autoplay_interval_ms)},
      {"wheelZoomStep", store_json::number(s.wheel_zoom_step)},
  };
}

}  // namespace

// The defaults that `s` starts with don't reach the caller: read_record requires every field, and
// on failure `s` is dropped.
Result<AppSettings> read_app_settings(const Value& value) {
  AppSettings s;
  auto read =
      store_json::read_record(value, "AppSettings", settings_fields(), [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
          case 0: return store_json::read_bool(v, s.recursive_subdirectories);
          case 1: return store_json::read_string(v, s.theme);
          case 2: return store_json::read_string(v, s.language);
          case 3: return store_json::read_u64(v, s.autoplay_interval_ms);
          default: return store_json::read_f64(v, s.wheel_zoom_step);
        }
      });
  if (!read) return std::move(read).failure();
  return s;
}

Result<AppSettings> read_app_settings(const Json& value) {
  auto tree = store_json::from_json(value);
  if (!tree) return std::move(tree).failure();
  return read_app_settings(*tree);
}

Result<AppSettings> read_app_settings_text(std::string_view text) {
  auto value = store_json::parse_text(text);
  if (!value) return std::move(value).failure();
  return read_app_settings(*value);
}

std::string serialize_app_settings(const AppSettings& settings) {
  std::string out = "{\n";
  bool first = true;
  for (const auto& [key, value] : written_fields(settings)) {
    // The comma goes before every field but the first, so none follows the last.
    if (!first) out += ",\n";
    first = false;
    out += "  " + store_json::quote(key) + ": " + value;
  }
  return out + "\n}";
}

// A new field has to be added here as well as in settings_fields, written_fields and the switch in
// read_app_settings.
Json app_settings_to_json(const AppSettings& s) {
  Json record = Json::object();
  record["recursiveSubdirectories"] = s.recursive_subdirectories;
  record["theme"] = s.theme;
  record["language"] = s.language;
  record["autoplayIntervalMs"] = s.autoplay_interval_ms;
  record["wheelZoomStep"] = s.wheel_zoom_step;
  return record;
}

AppSettings load_settings() { return load_store_file<AppSettings>(kFileName, read_app_settings_text); }

Status save_settings(const AppSettings& settings) {
  // Text that is not UTF-8 would make the whole file unreadable, and every
  // setting would fall back to its default at the next start.
  if (!is_valid_utf8(settings.theme) || !is_valid_utf8(settings.language)) return failure_of(kSettingNotUtf8);
  // The limit counts bytes, not characters: 64 pass, 65 are refused. When both texts are too long,
  // the failure names the theme.
  for (const auto& [key, text] : {std::pair<const char*, const std::string&>{"theme", settings.theme},
                                  std::pair<const char*, const std::string&>{"language", settings.language}})
    if (text.size() > kMaxSettingTextBytes)
      return Failure{setting_too_long_text(key, text.size(), kMaxSettingTextBytes), ErrorKind::too_large};
  auto path = store_file_path(kFileName);
  if (!path) return failure_of(kNoDataFolder);
  return write_file_atomically(*path, serialize_app_settings(settings));
}

}  // namespace pelura
