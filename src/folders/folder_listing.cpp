#include "folders/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <utility>

#include "platform/os_error.h"
#include "platform/utf8_text.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

// (device, inode) of every folder entered so far.
using VisitedFolders = std::set<std::pair<dev_t, ino_t>>;

struct Walk {
  bool recursive;
  ImageNameRule is_image;
  std::size_t max_paths;
  VisitedFolders visited;
  std::vector<std::string>& list;
};

enum class EntryType { Folder, File, Other };

// Links are followed; unreadable metadata counts as neither folder nor file.
EntryType entry_type(int dir_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) return EntryType::Folder;
  if (entry.d_type == DT_REG) return EntryType::File;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryType::Other;
  struct stat st {};
  if (::fstatat(dir_fd, entry.d_name, &st, 0) != 0) return EntryType::Other;
  if (S_ISDIR(st.st_mode)) return EntryType::Folder;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  return EntryType::Other;
}

// Marks the folder open on `fd` as entered; false when it was already.
bool first_visit(int fd, VisitedFolders& visited) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return true;
  return visited.emplace(st.st_dev, st.st_ino).second;
}

// Walks the folder open on `fd` (taken over), already marked as entered.
Status walk_folder(int fd, const std::string& folder, Walk& walk) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int err = errno;
    ::close(fd);
    return os_failure(err);
  }

  Status failure;
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) failure = os_failure(errno);
      break;
    }
    const char* name = entry->d_name;
    if (name[0] == '.') continue;
    std::string name_text(name);
    // Such a name can't travel to the page as JSON text.
    if (!is_valid_utf8(name_text)) continue;

    EntryType type = entry_type(fd, *entry);
    if (type == EntryType::Folder) {
      if (!walk.recursive) continue;
      int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) {
        failure = os_failure(errno);
        break;
      }
      // Reached again through a link (a loop, or links that fan out): its
      // files are listed already.
      if (!first_visit(sub, walk.visited)) {
        ::close(sub);
        continue;
      }
      if (auto walked = walk_folder(sub, join_folder_path(folder, name_text), walk); !walked) {
        failure = std::move(walked);
        break;
      }
    } else if (type == EntryType::File) {
      if (!walk.is_image(name_text)) continue;
      if (walk.list.size() >= walk.max_paths) {
        failure = Failure{listing_too_long_text(walk.max_paths), ErrorKind::too_large};
        break;
      }
      walk.list.push_back(join_folder_path(folder, name_text));
    }
  }
  ::closedir(dir);
  return failure;
}

}  // namespace

std::string join_folder_path(const std::string& folder, const std::string& name) {
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path += folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += name;
  return path;
}

Status collect_image_files(const std::string& folder, bool recursive, ImageNameRule is_image,
                           std::vector<std::string>& list, std::size_t max_paths) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return os_failure(errno);
  Walk walk{recursive, is_image, max_paths, {}, list};
  first_visit(fd, walk.visited);
  return walk_folder(fd, folder, walk);
}

Result<std::vector<std::string>> list_image_files_blocking(const std::string& directory, bool recursive,
                                                           ImageNameRule is_image, std::size_t max_paths) {
  std::vector<std::string> paths;
  if (auto collected = collect_image_files(directory, recursive, is_image, paths, max_paths); !collected)
    return std::move(collected).failure();
  return paths;
}

}  // namespace pelura
