#pragma once
// bookmarks.json: paths paired with opaque bookmark bytes, put there from
// outside; the program only reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stores/json_reader.h"

namespace pelura {

struct BookmarkEntry {
  std::string path;
  std::vector<std::uint8_t> bookmark;  // base64 text in the file
  std::uint64_t timestamp = 0;
};

// Standard padded base64, read strictly: no missing or extra "=", no other
// characters, zero spare bits. None when the text breaks any of these rules.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// The file's text: {"entries":[...]} (or [[...]]); any fault fails it whole.
Result<std::vector<BookmarkEntry>> read_bookmarks_text(std::string_view text);

// The entries of bookmarks.json; empty when it is missing or malformed.
std::vector<BookmarkEntry> load_bookmarks();

// The bookmark of the entry stored under the path, trailing "/" trimmed.
std::optional<std::vector<std::uint8_t>> find_bookmark_exact(const std::vector<BookmarkEntry>& entries,
                                                             const std::string& path);
// The same, falling back to the folder of a path whose name has an extension.
std::optional<std::vector<std::uint8_t>> find_bookmark_for_path(const std::vector<BookmarkEntry>& entries,
                                                                const std::string& path);

// Consults bookmarks.json for the path (or the folder of a file path). A hit
// only writes a diagnostic line on standard error; the answer is always false
// and no caller's result depends on it.
bool activate_bookmark_for_path(const std::string& path);

}  // namespace pelura
