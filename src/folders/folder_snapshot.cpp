/*
 * Turns a path into a flat list of entry metadata and works out what changed between two such
 * lists. take_folder_snapshot settles whether the path is a folder, then snapshot_folder recurses
 * through it, appending entries and failures to one FolderSnapshot that all levels share.
 * diff_snapshots reads two finished snapshots and touches no file. A subfolder that can't be read
 * becomes a failure under its relative name while the rest of the walk goes on.
 */
#include "folders/folder_snapshot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/os_error.h"

namespace pelura {
namespace {

SnapshotEntryType type_of(mode_t mode) {
  if (S_ISREG(mode)) return SnapshotEntryType::File;
  if (S_ISDIR(mode)) return SnapshotEntryType::Folder;
  if (S_ISLNK(mode)) return SnapshotEntryType::Link;
  return SnapshotEntryType::Other;
}

SnapshotEntry entry_from(std::string name, const struct stat& st) {
  SnapshotEntry e;
  e.name = std::move(name);
  e.type = type_of(st.st_mode);
  e.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds and nanoseconds are joined in one number: 5 s and 20 ns give 5000000020.
  e.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  e.inode = static_cast<std::uint64_t>(st.st_ino);
  return e;
}

bool cancelled(const std::atomic<bool>* cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

// Reads the folder open on `fd` (taken over) whose relative name is `prefix`.
void snapshot_folder(int fd, const std::string& prefix, bool recursive, const std::atomic<bool>* cancel,
                     FolderSnapshot& out) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // errno is read before close() can overwrite it.
    out.failures.push_back({prefix, os_error_text(errno)});
    ::close(fd);
    return;
  }
  for (;;) {
    // Each level tests the flag before its next entry, so once it is set the whole recursion
    // unwinds. Entries not reached are then missing and would look removed in a diff, so a
    // cancelled snapshot must not be compared.
    if (cancelled(cancel)) break;
    // readdir() returns null both at the end and on an error; only an errno cleared beforehand
    // tells them apart.
    errno = 0;
    dirent* d = ::readdir(dir);
    if (!d) {
      if (errno != 0) out.failures.push_back({prefix, os_error_text(errno)});
      break;
    }
    const char* name = d->d_name;
    // Skips just "." and "..", which would lead back into this folder or out of it. Other dot
    // names such as ".cache" are recorded.
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    struct stat st {};
    // Gone between enumeration and query: the next poll sees it as removed.
    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    std::string rel = prefix.empty() ? std::string(name) : prefix + '/' + name;
    if (recursive && S_ISDIR(st.st_mode)) {
      // The folder is recorded before it is opened, so it stays in the snapshot even when its
      // contents can't be read. The name is copied here because it is needed again below.
      out.entries.push_back(entry_from(rel, st));
      // O_NOFOLLOW covers a folder swapped for a link since the query above: the open then fails
      // and is noted as a failure.
      int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) out.failures.push_back({rel, os_error_text(errno)});
      else snapshot_folder(sub, rel, true, cancel, out);
    } else {
      out.entries.push_back(entry_from(std::move(rel), st));
    }
  }
  ::closedir(dir);
}

// Names are left out because the caller has already matched them.
bool same_metadata(const SnapshotEntry& a, const SnapshotEntry& b) {
  return a.type == b.type && a.size == b.size && a.mtime_ns == b.mtime_ns && a.inode == b.inode;
}

// Yields at most one Modify per entry. A size going from 10 to 12 along with a new inode gives
// just "Data"; "Inode" is left for a file replaced by another of equal size and time.
void compare_entry(const SnapshotEntry& a, const SnapshotEntry& b, std::vector<SnapshotChange>& out) {
  if (a.type != b.type) {
    out.push_back({SnapshotChangeKind::Remove, snapshot_entry_type_name(a.type), a.name});
    out.push_back({SnapshotChangeKind::Create, snapshot_entry_type_name(b.type), b.name});
  } else if (a.size != b.size || a.mtime_ns != b.mtime_ns) {
    out.push_back({SnapshotChangeKind::Modify, "Data", b.name});
  } else if (a.inode != b.inode) {
    out.push_back({SnapshotChangeKind::Modify, "Inode", b.name});
  }
}

// The pointers refer into `entries`, which must stay alive and unchanged while the result is used.
std::vector<const SnapshotEntry*> sorted_by_name(const std::vector<SnapshotEntry>& entries) {
  std::vector<const SnapshotEntry*> order;
  order.reserve(entries.size());
  for (const auto& e : entries) order.push_back(&e);
  std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->name < b->name; });
  return order;
}

}  // namespace

const char* snapshot_entry_type_name(SnapshotEntryType type) {
  switch (type) {
    case SnapshotEntryType::File: return "File";
    case SnapshotEntryType::Folder: return "Folder";
    case SnapshotEntryType::Link: return "Link";
    case SnapshotEntryType::Other: break;
  }
  return "Other";
}

FolderSnapshot take_folder_snapshot(const std::string& path, bool recursive, const std::atomic<bool>* cancel,
                                    std::size_t expected_entries) {
  FolderSnapshot out;
  out.entries.reserve(expected_entries);
  struct stat st {};
  // stat() follows links, so a watched path that is itself a link is read as its target, unlike
  // the entries inside it.
  if (::stat(path.c_str(), &st) != 0) {
    out.failures.push_back({"", os_error_text(errno)});
    return out;
  }
  if (!S_ISDIR(st.st_mode)) {
    out.entries.push_back(entry_from("", st));
    return out;
  }
  // Set before the open, so a folder that exists but can't be opened still counts as a folder,
  // with a failure under the empty name.
  out.folder = true;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    out.failures.push_back({"", os_error_text(errno)});
    return out;
  }
  snapshot_folder(fd, "", recursive, cancel, out);
  return out;
}

std::vector<SnapshotChange> diff_snapshots(const FolderSnapshot& before, const FolderSnapshot& after) {
  std::vector<SnapshotChange> out;
  const auto& a = before.entries;
  const auto& b = after.entries;

  // Usual case: the same names in the same enumeration order, no sort needed.
  bool same_order = a.size() == b.size();
  for (std::size_t i = 0; same_order && i < a.size(); ++i) same_order = a[i].name == b[i].name;
  // Changed metadata falls through to the sort even when the order matches, so the changes come
  // out by name either way.
  if (same_order) {
    bool unchanged = true;
    for (std::size_t i = 0; unchanged && i < a.size(); ++i) unchanged = same_metadata(a[i], b[i]);
    if (unchanged) return out;
  }

  auto sa = sorted_by_name(a);
  auto sb = sorted_by_name(b);
  std::size_t i = 0, j = 0;
  // Merges the two sorted lists. Before {b, a} and after {a, c}: a is compared with a, b is less
  // than c and so removed, then c is left over and created. The end-of-list tests come first in
  // each condition to keep the indexes in range.
  while (i < sa.size() || j < sb.size()) {
    if (j == sb.size() || (i < sa.size() && sa[i]->name < sb[j]->name)) {
      out.push_back({SnapshotChangeKind::Remove, snapshot_entry_type_name(sa[i]->type), sa[i]->name});
      ++i;
    } else if (i == sa.size() || sb[j]->name < sa[i]->name) {
      out.push_back({SnapshotChangeKind::Create, snapshot_entry_type_name(sb[j]->type), sb[j]->name});
      ++j;
    } else {
      compare_entry(*sa[i], *sb[j], out);
      ++i;
      ++j;
    }
  }
  return out;
}

}  // namespace pelura
