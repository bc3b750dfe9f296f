#pragma once
// Where the stores keep their files, and how those files are read and written.
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/host_texts.h"

namespace pelura {

// A save fails with kNoDataFolder when neither XDG_DATA_HOME nor HOME names
// a folder: writing into the process's current folder instead would scatter
// files wherever the program happened to start.

// `name` in the application data folder; none when that folder is unknown.
std::optional<std::filesystem::path> store_file_path(std::string_view name);

// The stores' files are small; a larger one counts as damaged, so a huge or
// hostile file can't stall the program while it is read and parsed.
inline constexpr std::size_t kMaxStoreFileBytes = 4u << 20;

// The whole content of a regular file; none when it is missing, unreadable,
// not a regular file (a FIFO must not block) or longer than `max_bytes`.
std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                           std::size_t max_bytes = kMaxStoreFileBytes);

// The store file `name` as `parse` (text to Result<T>) reads it; T's default
// when the data folder is unknown or the file is missing, unreadable or damaged.
template <class T, class Parse>
T load_store_file(std::string_view name, Parse parse) {
  auto path = store_file_path(name);
  if (!path) return T{};
  auto text = read_whole_file(*path);
  if (!text) return T{};
  auto read = parse(*text);
  return read ? std::move(read).value() : T{};
}

// Creates the file's folder and any missing parents, writes `text` to a new
// file beside the target, flushes it to disk and renames it over the target,
// so the old content stays whole until the new one is complete. Returns the
// operating system's error text on failure. Text longer than `max_bytes`,
// which the next read would take for damage, is refused before anything is
// touched.
Status write_file_atomically(const std::filesystem::path& path, std::string_view text,
                             std::size_t max_bytes = kMaxStoreFileBytes);

// Longest texts the stores keep: a path (the system's PATH_MAX) and a setting
// text such as the theme or the language code.
inline constexpr std::size_t kMaxStoredPathBytes = PATH_MAX;
inline constexpr std::size_t kMaxSettingTextBytes = 64;

// Removes the temporary files that writes of a process that no longer runs
// left in the data folder (".settings.json.tmp-<pid>-<n>" and the like).
// Returns how many it removed.
int remove_stale_temporaries();

}  // namespace pelura
