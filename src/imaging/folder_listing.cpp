/*
 * Walks a folder and gathers the paths of files with a supported extension. collect_image_files
 * opens the top folder and hands its descriptor to walk_folder, which calls itself for subfolders,
 * sharing one chain of open folders and one output list. The first failure ends the whole walk.
 */
#include "imaging/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "imaging/supported_formats.h"
#include "platform/os_error.h"
#include "platform/utf8_text.h"

namespace pelura {
namespace {

// (device, inode) of the folders being walked, outermost first.
using FolderChain = std::vector<std::pair<dev_t, ino_t>>;

enum class EntryType { Folder, File, Other };

// Links are followed; unreadable metadata counts as neither folder nor file.
EntryType entry_type(int dir_fd, const dirent& entry) {
  // The type readdir supplies saves a metadata call; only links and unknown types need fstatat,
  // whose flag 0 follows links.
  if (entry.d_type == DT_DIR) return EntryType::Folder;
  if (entry.d_type == DT_REG) return EntryType::File;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return EntryType::Other;
  struct stat st {};
  if (::fstatat(dir_fd, entry.d_name, &st, 0) != 0) return EntryType::Other;
  if (S_ISDIR(st.st_mode)) return EntryType::Folder;
  if (S_ISREG(st.st_mode)) return EntryType::File;
  return EntryType::Other;
}

// Takes over `fd`: closedir closes it at the end, or close when fdopendir fails.
Status walk_folder(int fd, const std::string& folder, bool recursive, FolderChain& chain,
                   std::vector<std::string>& list) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    int err = errno;
    ::close(fd);
    return Failure{os_error_text(err)};
  }
  struct stat self {};
  // The placeholder keeps one chain entry per call, so the pop_back at the end removes this
  // folder's own.
  if (::fstat(fd, &self) == 0) chain.emplace_back(self.st_dev, self.st_ino);
  else chain.emplace_back(0, 0);

  Status failure;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno != 0) failure = Failure{os_error_text(errno)};
      break;
    }
    const char* name = entry->d_name;
    // Besides hidden names this drops "." and "..", which would lead the walk out of the top
    // folder.
    if (name[0] == '.') continue;
    std::string name_text(name);
    // Such a name can't travel to the page as JSON text.
    if (!is_valid_utf8(name_text)) continue;

    EntryType type = entry_type(fd, *entry);
    if (type == EntryType::Folder) {
      if (!recursive) continue;
      int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) {
        failure = Failure{os_error_text(errno)};
        break;
      }
      struct stat st {};
      if (::fstat(sub, &st) == 0) {
        bool on_chain = false;
        // With /a/b/up linking to /a, the chain holds a and b, so up matches a and is skipped. A
        // link to a folder not on the chain is walked, and its files are listed under that path
        // too.
        for (const auto& [dev, ino] : chain) on_chain = on_chain || (dev == st.st_dev && ino == st.st_ino);
        // A link back into a folder above: walking it again would never end.
        if (on_chain) {
          ::close(sub);
          continue;
        }
      }
      if (auto walked = walk_folder(sub, join_folder_path(folder, name_text), true, chain, list); !walked) {
        failure = std::move(walked);
        break;
      }
    } else if (type == EntryType::File) {
      if (has_supported_extension(name_text)) list.push_back(join_folder_path(folder, name_text));
    }
  }
  // Reached after a failure as well, so the caller's chain is as it was.
  chain.pop_back();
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

Status collect_image_files(const std::string& folder, bool recursive, std::vector<std::string>& list) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Failure{os_error_text(errno)};
  FolderChain chain;
  return walk_folder(fd, folder, recursive, chain, list);
}

Result<std::vector<std::string>> list_image_files_blocking(const std::string& directory, bool recursive) {
  std::vector<std::string> paths;
  // On failure the partly filled local list is dropped.
  if (auto collected = collect_image_files(directory, recursive, paths); !collected)
    return std::move(collected).failure();
  return paths;
}

}  // namespace pelura
