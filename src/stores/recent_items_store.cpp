/*
 * Keeps a timestamped list of paths in one JSON file, with no copy in memory between calls.
 * Insert, delete, reset and read take the lock first, and changes go back through
 * save_recent_items, which replaces the file whole. load_recent_items and save_recent_items take
 * no lock themselves, so other callers have to hold recent_items_lock() across a load and the save
 * that follows. Reading goes from text to a value tree to records; writing builds the text
 * directly.
 */
#include "stores/recent_items_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <unordered_set>

#include "platform/utf8_text.h"
#include "stores/json_writer.h"
#include "stores/path_text.h"
#include "stores/store_files.h"
#include "stores/store_lock.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

using store_json::FieldSpec;
using store_json::Value;

constexpr const char* kFileName = "recent_items.json";

std::uint64_t now_seconds() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  // A clock set before 1970 cannot be expressed; such entries sort last.
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// stat follows symbolic links, so a link whose target is gone counts as missing, as does a path
// that can't be examined.
bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// `key` must already be trimmed: only the stored path is trimmed here, so a key of "/a/" would
// match nothing.
void drop_recent_items_by_trimmed_path(std::vector<RecentItem>& items, const std::string& key) {
  std::erase_if(items, [&](const RecentItem& item) { return trim_trailing_slashes(item.path) == key; });
}

void drop_recent_items_by_path(std::vector<RecentItem>& items, const std::string& path) {
  std::erase_if(items, [&](const RecentItem& item) { return item.path == path; });
}

// The first entry for a trimmed path stays, whatever its timestamp: if "/a/" comes before "/a",
// "/a" goes.
void dedupe_recent_items(std::vector<RecentItem>& items) {
  std::unordered_set<std::string> seen;
  std::erase_if(items, [&](const RecentItem& item) { return !seen.insert(trim_trailing_slashes(item.path)).second; });
}

bool drop_missing_recent_items(std::vector<RecentItem>& items) {
  return std::erase_if(items, [](const RecentItem& item) { return !path_exists(item.path); }) > 0;
}

}  // namespace

// One mutex for the whole process, built on first use, so it is ready even for a call made during
// static initialization.
PoisonableMutex& recent_items_lock() {
  static PoisonableMutex lock;
  return lock;
}

Result<RecentItem> read_recent_item(const Value& value) {
  // The positions here are the indices the switch below gets, and the order of the array form:
  // ["/a", false, 5] reads as path, is_directory, timestamp. Reorder both together.
  static const std::vector<FieldSpec> fields = {{"path", ""}, {"isDirectory", "is_directory"}, {"timestamp", ""}};
  RecentItem item;
  auto read = store_json::read_record(value, "RecentItem", fields, [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return store_json::read_string(v, item.path);
      case 1: return store_json::read_bool(v, item.is_directory);
      default: return store_json::read_u64(v, item.timestamp);
    }
  });
  if (!read) return std::move(read).failure();
  return item;
}

Result<std::vector<RecentItem>> read_recent_items_text(std::string_view text) {
  auto value = store_json::parse_text(text);
  if (!value) return std::move(value).failure();
  if (value->kind != Value::Kind::Array) return Failure{store_json::invalid_type(*value, "a sequence")};
  std::vector<RecentItem> items;
  for (const auto& element : value->array) {
    auto item = read_recent_item(element);
    if (!item) return std::move(item).failure();
    items.push_back(std::move(item).value());
  }
  return items;
}

std::string serialize_recent_items_pretty(const std::vector<RecentItem>& items) {
  if (items.empty()) return "[]";
  std::string out = "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    out += "  {\n";
    out += "    \"path\": " + store_json::quote(item.path) + ",\n";
    out += std::string("    \"isDirectory\": ") + store_json::boolean(item.is_directory) + ",\n";
    out += "    \"timestamp\": " + store_json::number(item.timestamp) + "\n";
    // JSON allows no comma after the last element, and the reader would refuse the whole file.
    out += i + 1 < items.size() ? "  },\n" : "  }\n";
  }
  return out + "]";
}

Json recent_items_to_json(const std::vector<RecentItem>& items) {
  Json list = Json::array();
  for (const auto& item : items) {
    Json record = Json::object();
    record["path"] = item.path;
    record["isDirectory"] = item.is_directory;
    record["timestamp"] = item.timestamp;
    list.push_back(std::move(record));
  }
  return list;
}

// The result doesn't tell an empty list from a missing or damaged file; an insert after any of
// these writes a list holding just its own entry.
std::vector<RecentItem> load_recent_items() {
  return load_store_file<std::vector<RecentItem>>(kFileName, read_recent_items_text);
}

Status save_recent_items(const std::vector<RecentItem>& items) {
  auto path = store_file_path(kFileName);
  if (!path) return failure_of(kNoDataFolder);
  return write_file_atomically(*path, serialize_recent_items_pretty(items));
}

Status insert_recent_item(const std::string& path, bool is_directory) {
  // A stored path that is not UTF-8 would make the whole file unreadable.
  if (!is_valid_utf8(path)) return failure_of(kPathNotUtf8);
  // Held until return, so load, change and save form one step. Otherwise two inserts could load
  // the same list, and the later save would lose the other's entry.
  auto guard = recent_items_lock().lock();
  if (!guard) return Failure{kLockPoisonedText};

  // Trimmed before the length test, so trailing slashes don't count towards the limit.
  std::string key = trim_trailing_slashes(path);
  // No file system opens a longer path; and twenty of them must fit the file.
  if (key.size() > kMaxStoredPathBytes)
    return Failure{path_too_long_text(key.size(), kMaxStoredPathBytes), ErrorKind::too_large};
  auto items = load_recent_items();
  drop_recent_items_by_trimmed_path(items, key);
  items.insert(items.begin(), RecentItem{key, is_directory, now_seconds()});
  // The cut goes by position, not timestamp: 20 stored entries and a new path make 21, and the
  // last one goes. A path already listed lost its old entry above, so adding it again pushes
  // nothing out.
  if (items.size() > kMaxRecentItems) items.resize(kMaxRecentItems);
  return save_recent_items(items);
}

Status delete_recent_item(const std::string& path) {
  auto guard = recent_items_lock().lock();
  if (!guard) return Failure{kLockPoisonedText};

  auto items = load_recent_items();
  // A path without an entry is no failure; the list is then saved with the same entries.
  drop_recent_items_by_path(items, path);
  return save_recent_items(items);
}

Status reset_recent_items() {
  auto guard = recent_items_lock().lock();
  if (!guard) return Failure{kLockPoisonedText};
  // The old file isn't read, so this works on a damaged one too.
  return save_recent_items({});
}

std::vector<RecentItem> read_recent_items() {
  auto guard = recent_items_lock().lock();
  // The return type has no place for an error, so a poisoned lock looks like an empty list.
  if (!guard) return {};

  auto items = load_recent_items();
  dedupe_recent_items(items);
  // Stable, so entries from the same second keep their file order, in which insert puts the later
  // one first.
  std::stable_sort(items.begin(), items.end(),
                   [](const RecentItem& a, const RecentItem& b) { return a.timestamp > b.timestamp; });
  // A failed save is ignored: the caller still gets the reduced list, and the next read drops the
  // vanished entries again.
  if (drop_missing_recent_items(items)) (void)save_recent_items(items);
  return items;
}

}  // namespace pelura
