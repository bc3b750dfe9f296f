/*
 * Builds files, folders and links from relative names under a uniquely named root in the system's
 * temporary folder. The constructor creates the root and the destructor deletes it, so the paths
 * handed out hold only while the object lives.
 */
#pragma once
// A temporary folder tree for listing and watching tests, removed afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace pelura::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelura-folders-XXXXXX").string();
    // mkdtemp writes the name it chose over the XXXXXX in place, so pattern then holds the real
    // path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ec;
    // Tests may take away a folder's permissions, and such a folder could not be emptied. The
    // iterator gives a folder before it descends into it, so chmod comes in time. Links are
    // skipped because chmod follows them and could change something outside the tree.
    for (auto& e : std::filesystem::recursive_directory_iterator(root_, ec))
      if (e.is_directory(ec) && !e.is_symlink(ec)) ::chmod(e.path().c_str(), 0755);
    std::filesystem::remove_all(root_, ec);
  }
  // A copy would delete the same root a second time, while the other object might still be using
  // it.
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  // Creates the file and any folders above it.
  std::string file(const std::string& rel, const std::string& content = "x") const {
    auto p = std::filesystem::path(path(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string folder(const std::string& rel) const {
    std::filesystem::create_directories(path(rel));
    return path(rel);
  }
  // A symbolic link at `rel` whose text is `target`.
  std::string link(const std::string& target, const std::string& rel) const {
    // The target is stored unchecked, which is how tests make broken links and loops. A relative
    // target counts from the link's own folder, and that folder must already exist.
    std::filesystem::create_symlink(target, path(rel));
    return path(rel);
  }

 private:
  std::string root_;
};

}  // namespace pelura::testing
