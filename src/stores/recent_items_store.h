#pragma once
// The recent-items list and recent_items.json. Every operation reads the
// whole file and writes it whole, under recent_items_lock().
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "stores/json_reader.h"
#include "stores/recent_item.h"

namespace pelura {

inline constexpr std::size_t kMaxRecentItems = 20;
inline constexpr const char* kLockPoisonedText = "Lock poisoned";

// One element: {"path","isDirectory" (or "is_directory"),"timestamp"} or an
// array of the three values.
Result<RecentItem> read_recent_item(const store_json::Value& value);
// The file's text: an array of elements; one bad element fails the whole list.
Result<std::vector<RecentItem>> read_recent_items_text(std::string_view text);

// The file's text: two-space indent, "[]" when empty, no final line break.
std::string serialize_recent_items_pretty(const std::vector<RecentItem>& items);
// The list as a JSON value (the answer of get_recent_items).
Json recent_items_to_json(const std::vector<RecentItem>& items);

// The list as stored; empty when the file is missing, unreadable or malformed.
std::vector<RecentItem> load_recent_items();
// Writes the file whole; the error text on failure.
Status save_recent_items(const std::vector<RecentItem>& items);

// Puts the path (trailing "/" trimmed) at the front with the current time,
// removing its older entries and keeping at most 20. The error text on failure.
Status insert_recent_item(const std::string& path, bool is_directory);
// Removes every entry whose stored path equals `path` exactly; always rewrites.
Status delete_recent_item(const std::string& path);
// Empties the list ("[]").
Status reset_recent_items();
// The list de-duplicated, newest first, without entries whose path has
// vanished; rewrites the file only when it dropped a vanished entry.
std::vector<RecentItem> read_recent_items();

}  // namespace pelura
