#pragma once
// Metadata snapshots of a watched folder and the changes between two of them.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace pelura {

enum class SnapshotEntryType : std::uint8_t { File, Folder, Link, Other };

struct SnapshotEntry {
  std::string name;  // relative to the watched folder ("sub/a.jpg"); empty for a watched file
  SnapshotEntryType type = SnapshotEntryType::Other;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::uint64_t inode = 0;
};

struct SnapshotFailure {
  std::string name;  // relative folder that could not be read; empty for the watched path itself
  std::string message;
};

struct FolderSnapshot {
  std::vector<SnapshotEntry> entries;  // in enumeration order
  std::vector<SnapshotFailure> failures;
  bool folder = false;  // the watched path is a folder

  // The watched path itself could not be read.
  bool path_failed() const { return !failures.empty() && failures.front().name.empty(); }
};

// "File", "Folder", "Link" or "Other".
const char* snapshot_entry_type_name(SnapshotEntryType type);

// Reads the entries' own metadata (links are not followed and, when recursive,
// only real subfolders are entered, so a link loop can't trap the walk).
// Stops early, with a partial snapshot, once `cancel` is set.
FolderSnapshot take_folder_snapshot(const std::string& path, bool recursive, const std::atomic<bool>* cancel = nullptr,
                                    std::size_t expected_entries = 0);

enum class SnapshotChangeKind : std::uint8_t { Create, Modify, Remove };

struct SnapshotChange {
  SnapshotChangeKind kind;
  std::string detail;  // finer kind: "File", "Folder", "Link", "Other" for Create/Remove; "Data", "Inode" for Modify
  std::string name;
};

// Changes from `before` to `after`, ordered by name. A type change is a
// Remove followed by a Create.
std::vector<SnapshotChange> diff_snapshots(const FolderSnapshot& before, const FolderSnapshot& after);

}  // namespace pelura
