/*
 * Reads paths and their bookmark bytes from a JSON store and finds the bookmark that belongs to a
 * path. Text goes through store_json::parse_text, then read_record for the store and again for
 * each entry, where decode_base64 turns the text field into bytes. activate_bookmark_for_path
 * searches entries cached between calls; the cache is static state, used under recent_items_lock
 * and refreshed when the file's stat data changes. The finders take their entries as an argument,
 * so they do not depend on that cache.
 */
#include "stores/bookmarks.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "stores/path_text.h"
#include "stores/store_files.h"
#include "stores/store_lock.h"

namespace pelura {
namespace {

using store_json::FieldSpec;
using store_json::Value;

constexpr const char* kFileName = "bookmarks.json";

// The value 0 to 63 of a base64 character: 'A' is 0, 'a' is 26, '0' is 52. Padding "=" gives -1
// like other foreign characters, since decode_base64 deals with it before asking.
int base64_digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

Result<BookmarkEntry> read_bookmark_entry(const Value& value) {
  // The order matters: the callback's index i is the position in this list, so the switch below
  // must follow it, and so must an entry written as an array.
  static const std::vector<FieldSpec> fields = {{"path", ""}, {"bookmark", ""}, {"timestamp", ""}};
  BookmarkEntry entry;
  auto read = store_json::read_record(value, "BookmarkEntry", fields, [&](std::size_t i, const Value& v) -> Status {
    switch (i) {
      case 0: return store_json::read_string(v, entry.path);
      case 1: {
        std::string text;
        if (auto e = store_json::read_string(v, text); !e) return e;
        auto bytes = decode_base64(text);
        if (!bytes) return Failure{"invalid base64: " + text};
        entry.bookmark = std::move(*bytes);
        return {};
      }
      default: return store_json::read_u64(v, entry.timestamp);
    }
  });
  if (!read) return std::move(read).failure();
  return entry;
}

// The last component of the trimmed path holds a "." past its first
// character ("a.jpg", "holiday.old", "name."; not ".hidden" or "..").
bool has_extension(const std::string& trimmed) {
  auto slash = trimmed.rfind('/');
  std::string_view name =
      slash == std::string::npos ? std::string_view(trimmed) : std::string_view(trimmed).substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0;
}

// The path without its last component: "/pics/a.jpg" gives "/pics" and
// "/a.jpg" gives "/"; a bare name has none.
std::optional<std::string> parent_of(const std::string& trimmed) {
  auto slash = trimmed.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  if (slash == 0) return trimmed == "/" ? std::nullopt : std::optional<std::string>("/");
  return trimmed.substr(0, slash);
}

// What tells one version of bookmarks.json from another without reading it.
struct FileVersion {
  // Part of the version, so entries read from one store path are not reused if the path changes.
  std::string path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  bool operator==(const FileVersion& o) const {
    return path == o.path && exists == o.exists && device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

// A missing file, or an empty path, gives exists = false with zeros elsewhere, so two looks at the
// same missing file compare equal.
FileVersion version_of(const std::string& path) {
  FileVersion v;
  v.path = path;
  struct stat st {};
  if (!path.empty() && ::stat(path.c_str(), &st) == 0) {
    v.exists = true;
    v.device = st.st_dev;
    v.inode = st.st_ino;
    v.size = st.st_size;
    v.modified = st.st_mtim;
    v.changed = st.st_ctim;
  }
  return v;
}

// The entries as last read; read again only when the file changed. Called
// with the lock held.
const std::vector<BookmarkEntry>& current_bookmarks() {
  // Empty means the entries must be read again on the next call, whatever the file looks like.
  static std::optional<FileVersion> read_version;
  static std::vector<BookmarkEntry> entries;
  auto path = store_file_path(kFileName);
  // Taken before the file is read: a change that lands between the two makes the next call see a
  // different version and read again.
  FileVersion now = version_of(path ? path->string() : std::string());
  if (!read_version || !(*read_version == now)) {
    entries = now.exists ? load_bookmarks() : std::vector<BookmarkEntry>{};
    // A file changed within the clock's granularity of the read may change
    // again without its times moving: such a version is not trusted.
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    // Whole seconds are compared. A file changed at second 100 and read at 101 differs by 1 and is
    // not yet settled, so the next call reads it again; read at 102 it is kept.
    bool settled = !now.exists || clock.tv_sec - now.changed.tv_sec > 1;
    read_version = settled ? std::optional<FileVersion>(std::move(now)) : std::nullopt;
  }
  return entries;
}

// A poisoned lock finds nothing, without reading the file.
std::optional<std::vector<std::uint8_t>> lookup_under_lock(const std::string& path) {
  auto guard = recent_items_lock().lock();
  if (!guard) return std::nullopt;
  // The result is a copy, made while the lock is still held, so it stays valid when a later call
  // replaces the cached entries.
  return find_bookmark_for_path(current_bookmarks(), path);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  // Empty text passes this test and decodes to an empty vector, which differs from no result.
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::size_t padding = 0;
    if (last) {
      // Padding is recognised in the last group alone, at its end. A "=" elsewhere reaches
      // base64_digit and fails the whole text.
      if (text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    }
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int d;
      if (k >= 4 - padding) {
        d = 0;
      } else {
        d = base64_digit(text[i + k]);
        if (d < 0) return std::nullopt;
      }
      // Four digits of 6 bits make 24 bits, with padding counted as zeros: "TWE=" has 19, 22, 4
      // and 0, which gives 0x4D6100 and so the bytes 4D 61.
      group = (group << 6) | static_cast<std::uint32_t>(d);
    }
    // Bits the padded form cannot carry must be zero, so one text means one value.
    if (padding == 1 && (group & 0xFF) != 0) return std::nullopt;
    // "TQ==" gives 0x4D0000 and passes; "TR==" gives 0x4D1000 and is refused, as it would
    // otherwise decode to the same single byte.
    if (padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(group >> 16));
    if (padding < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
    if (padding < 1) out.push_back(static_cast<std::uint8_t>(group));
  }
  return out;
}

Result<std::vector<BookmarkEntry>> read_bookmarks_text(std::string_view text) {
  auto value = store_json::parse_text(text);
  if (!value) return std::move(value).failure();

  std::vector<BookmarkEntry> entries;
  static const std::vector<FieldSpec> fields = {{"entries", ""}};
  auto read = store_json::read_record(*value, "BookmarksStore", fields, [&](std::size_t, const Value& v) -> Status {
    // The store has one field, so the index is not needed here.
    if (v.kind != Value::Kind::Array) return Failure{store_json::invalid_type(v, "a sequence")};
    for (const auto& element : v.array) {
      auto entry = read_bookmark_entry(element);
      if (!entry) return std::move(entry).failure();
      entries.push_back(std::move(entry).value());
    }
    return {};
  });
  if (!read) return std::move(read).failure();
  return entries;
}

std::vector<BookmarkEntry> load_bookmarks() {
  return load_store_file<std::vector<BookmarkEntry>>(kFileName, read_bookmarks_text);
}

std::optional<std::vector<std::uint8_t>> find_bookmark_exact(const std::vector<BookmarkEntry>& entries,
                                                             const std::string& path) {
  // The trimming applies to the path asked for; stored paths are compared exactly as they stand in
  // the file. The first match wins when a path is stored twice.
  const std::string key = trim_trailing_slashes(path);
  for (const auto& entry : entries)
    if (entry.path == key) return entry.bookmark;
  return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> find_bookmark_for_path(const std::vector<BookmarkEntry>& entries,
                                                                const std::string& path) {
  // An entry for the path itself goes before one for its folder.
  if (auto found = find_bookmark_exact(entries, path)) return found;
  const std::string trimmed = trim_trailing_slashes(path);
  // "/pics/a.jpg" may fall back to "/pics", but "/pics/holiday" counts as a folder and gets no
  // fallback. The search climbs one level at most.
  if (!has_extension(trimmed)) return std::nullopt;
  auto parent = parent_of(trimmed);
  if (!parent) return std::nullopt;
  return find_bookmark_exact(entries, *parent);
}

bool activate_bookmark_for_path(const std::string& path) {
  // Tests whether an entry was found, not its content: an entry with empty bookmark bytes is a hit
  // too.
  if (!lookup_under_lock(path)) return false;

  // Written without the lock held; one write keeps the line whole.
  std::string line = "Bookmark activation failed for " + path + ", attempting refresh\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);

  // The refresh the line announces: one more lookup, its outcome unused.
  lookup_under_lock(path);
  return false;
}

}  // namespace pelura
