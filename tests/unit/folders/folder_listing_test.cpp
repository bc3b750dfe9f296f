/*
 * Runs the "list_image_files" command on real folder trees and compares the answer with paths
 * built from the same tree. Most tests fill a TempTree, call list() and read the JSON array it
 * gives back. Order is checked where a test has worked it out from readdir; elsewhere the paths go
 * into a set, with a separate size check where a repeated path could hide. The permission test
 * goes past the command: it calls the listing function itself, if need be in a forked child that
 * has given up root, and gets the outcome back through a pipe.
 */
#include <dirent.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

#include "folders/folder_listing.h"
#include "folders/temp_tree.h"
#include "imaging/supported_formats.h"
#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;
using pelura::testing::TempTree;

namespace {

// Each call has its own FakeApp and AppState, so nothing kept in them carries over from one
// listing to the next.
CommandResult list(const std::string& directory, bool recursive) {
  FakeApp app;
  AppState state;
  return call(app, state, "list_image_files", {{"directory", directory}, {"recursive", recursive}});
}

// A set drops repeats as well as order, so a path listed twice shows up only if the caller also
// checks size() on the array.
std::set<std::string> as_set(const Json& list) {
  std::set<std::string> out;
  for (auto& p : list) out.insert(p.get<std::string>());
  return out;
}

// Names of a folder's entries in the order the operating system gives them.
std::vector<std::string> enumeration_order(const std::string& folder) {
  // Skipping names with a leading dot drops "." and ".." too; with those left in, expect_walk
  // would call itself without end. The folder has to exist and be readable.
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  while (dirent* d = ::readdir(dir))
    if (d->d_name[0] != '.') names.push_back(d->d_name);
  ::closedir(dir);
  return names;
}

}  // namespace

TEST(ListImageFiles, EmptyFolderIsAnEmptyArray) {
  TempTree tree;
  for (bool recursive : {true, false}) {
    auto answer = list(tree.root(), recursive);
    ASSERT_FALSE(answer.is_error()) << answer.error_text();
    EXPECT_EQ(answer.value(), Json::array());
  }
}

TEST(ListImageFiles, FolderThatCannotBeOpenedAnswersTheSystemsText) {
  TempTree tree;
  tree.file("plain.jpg");
  // plain.jpg exists but is no folder, so opening it gives ENOTDIR (20), while a path with nothing
  // behind it gives ENOENT (2).
  struct Case {
    std::string directory;
    std::string error;
  } cases[] = {
      {tree.path("missing"), "No such file or directory (os error 2)"},
      {tree.path("plain.jpg"), "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto answer = list(c.directory, true);
    ASSERT_TRUE(answer.is_error()) << c.directory;
    EXPECT_EQ(answer.error_text(), c.error) << c.directory;
  }
}

TEST(ListImageFiles, KeepsSupportedFilesAndSkipsTheRest) {
  TempTree tree;
  // The names cover upper and mixed case, a supported extension that is not the last one
  // (archive.jpg.bak), hidden files and folders, and a folder whose own name looks like an image.
  // album.jpg must be entered but not listed itself.
  for (auto name : {"Photo.JPG", "scan.Tiff", "notes.txt", "archive.jpg.bak", "README", "name.", ".thumb.jpg",
                    ".cache/inside.jpg", ".cache/deeper/more.png", "album.jpg/inner.png", "sub/deep.gif", "sub/raw.CR2",
                    "IMG.edited.jpg", "IMG.jpg.edited", "my.photos/a.jpg", "my.photos/notes"})
    tree.file(name);
  // link.jpg is listed under its own name, while broken.jpg has a supported name but no target and
  // must be left out. The pipe made below also has an image name, but it is not a regular file.
  tree.link("Photo.JPG", "link.jpg");
  tree.link("notes.txt", "link-to-notes.txt");
  tree.link("missing.jpg", "broken.jpg");
  tree.link("sub", "linked-sub");
  ::mkfifo(tree.path("pipe.jpg").c_str(), 0644);

  auto recursive = list(tree.root(), true);
  ASSERT_FALSE(recursive.is_error()) << recursive.error_text();
  // The set below would hide repeats, so the count is what proves that the shared folder was
  // entered once: entering it under both names would give 10 paths, not 8.
  EXPECT_EQ(recursive.value().size(), 8u);
  // "sub" is entered once, under whichever of its two names the walk meets first.
  std::string sub = as_set(recursive.value()).count(tree.path("sub/deep.gif")) ? "sub/" : "linked-sub/";
  EXPECT_EQ(as_set(recursive.value()),
            (std::set<std::string>{tree.path("Photo.JPG"), tree.path("scan.Tiff"), tree.path("link.jpg"),
                                   tree.path("IMG.edited.jpg"), tree.path("my.photos/a.jpg"),
                                   tree.path("album.jpg/inner.png"), tree.path(sub + "deep.gif"),
                                   tree.path(sub + "raw.CR2")}));

  // Without recursion just the four images directly in the root remain. The folder album.jpg
  // matches by name and must still not appear.
  auto flat = list(tree.root(), false);
  ASSERT_FALSE(flat.is_error()) << flat.error_text();
  EXPECT_EQ(flat.value().size(), 4u);
  EXPECT_EQ(as_set(flat.value()), (std::set<std::string>{tree.path("Photo.JPG"), tree.path("scan.Tiff"),
                                                         tree.path("link.jpg"), tree.path("IMG.edited.jpg")}));
}

TEST(ListImageFiles, WalksDepthFirstInEnumerationOrder) {
  TempTree tree;
  // These names all have supported extensions, so the expected walk needs no filter of its own.
  for (auto name : {"a.jpg", "b.png", "c.gif", "one/1.jpg", "one/2.jpg", "one/inner/3.jpg", "two/4.jpg", "d.bmp"})
    tree.file(name);

  // The lambda calls itself, which needs a named std::function type; an auto variable could not be
  // used inside its own initializer.
  std::function<void(const std::string&, std::vector<std::string>&)> expect_walk = [&](const std::string& folder,
                                                                                       std::vector<std::string>& out) {
    // A folder's content goes in at the point where the folder is met, before its later siblings.
    // If readdir gave b.png, two, a.jpg, the result would be b.png, two/4.jpg, a.jpg.
    for (auto& name : enumeration_order(folder)) {
      std::string p = folder + "/" + name;
      struct stat st {};
      ::stat(p.c_str(), &st);
      if (S_ISDIR(st.st_mode)) expect_walk(p, out);
      else out.push_back(p);
    }
  };
  std::vector<std::string> expected;
  expect_walk(tree.root(), expected);

  auto answer = list(tree.root(), true);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  // Compared as arrays, so order counts. This relies on an unchanged folder being enumerated in
  // the same order both times.
  EXPECT_EQ(answer.value(), Json(expected));
}

TEST(ListImageFiles, PathsStartWithTheFolderTextAsGiven) {
  TempTree tree;
  tree.file("sub/a.jpg");
  std::string parent = std::filesystem::path(tree.root()).parent_path().string();
  std::string base = std::filesystem::path(tree.root()).filename().string();
  // A separator is added only when the given text does not end in one: "/t" and "/t/" both give
  // "/t/sub/a.jpg", while "/t//" keeps both slashes. The "/./" in the last case must survive, so
  // the path may not be normalised.
  struct Case {
    std::string directory;
    std::string expected;
  } cases[] = {
      {tree.root(), tree.root() + "/sub/a.jpg"},
      {tree.root() + "/", tree.root() + "/sub/a.jpg"},
      {tree.root() + "//", tree.root() + "//sub/a.jpg"},
      {parent + "/./" + base, parent + "/./" + base + "/sub/a.jpg"},
  };
  for (const auto& c : cases) {
    auto answer = list(c.directory, true);
    ASSERT_FALSE(answer.is_error()) << answer.error_text();
    EXPECT_EQ(answer.value(), Json::array({c.expected})) << c.directory;
  }
}

TEST(ListImageFiles, LinkLoopsEnd) {
  TempTree tree;
  tree.file("top.jpg");
  tree.file("sub/a.jpg");
  tree.link("..", "sub/up");               // back to the top
  tree.link(".", "sub/self");              // to itself
  tree.link(tree.root(), "sub/absolute");  // the top again, by absolute path
  tree.folder("other");
  tree.link("../sub", "other/sideways");  // a sibling: not a loop, but the same folder

  auto answer = list(tree.root(), true);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  // The same folder can be reached as sub or as other/sideways, and the enumeration order decides
  // which name is met first.
  std::string a = as_set(answer.value()).count(tree.path("sub/a.jpg")) ? "sub/a.jpg" : "other/sideways/a.jpg";
  EXPECT_EQ(as_set(answer.value()), (std::set<std::string>{tree.path("top.jpg"), tree.path(a)}));
  EXPECT_EQ(answer.value().size(), 2u);
}

TEST(ListImageFiles, NamesThatAreNotUtf8AreSkipped) {
  TempTree tree;
  tree.file("good.jpg");
  // The byte ff never occurs in UTF-8. The next name holds ed a0 80, which has the shape of a
  // three-byte sequence but encodes the surrogate U+D800, which UTF-8 forbids.
  tree.file("bad\xff.jpg");
  tree.file("bad\xed\xa0\x80-surrogate.jpg");
  // The file's own name is fine here; it is the folder above it that makes the path unusable, so
  // the whole folder drops out.
  tree.file("folder\xfe/inside.jpg");
  tree.file("caf\xc3\xa9/ok.png");

  auto answer = list(tree.root(), true);
  ASSERT_FALSE(answer.is_error()) << answer.error_text();
  EXPECT_EQ(as_set(answer.value()), (std::set<std::string>{tree.path("good.jpg"), tree.path("caf\xc3\xa9/ok.png")}));
  EXPECT_NO_THROW(answer.value().dump());
}

namespace {

// Lists as an unprivileged user, so that folder permissions apply even when
// the tests run as root. Gives nothing only when no such user can be taken on.
using Listing = Result<std::vector<std::string>>;

// The outer optional tells whether a listing could be tried, the inner Result how it went. The
// child sends one message: "L" and then each path with a newline, or "E" and then the error text.
// Paths must not contain newlines, or they would be split on the way back.
std::optional<Listing> list_without_privileges(const std::string& directory, bool recursive) {
  // Permission bits already bind an ordinary user, so no child is needed.
  if (::geteuid() != 0) return list_image_files_blocking(directory, recursive, has_supported_extension);
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // setuid comes last because the two calls before it need root. The child leaves through _exit
    // so that it does not go on to run the remaining tests in its copy of the process.
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(77);
    Listing listing = list_image_files_blocking(directory, recursive, has_supported_extension);
    std::string out = listing ? "L" : "E" + listing.error();
    if (listing)
      for (auto& p : *listing) out += p + "\n";
    (void)!::write(fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // The parent has closed its own write end, so read() returns 0 once the child is gone; otherwise
  // this loop would not end. Reading comes before waitpid because a long listing can fill the
  // pipe, and the child would then block in write() while the parent waited for it.
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Only "no such user could be taken on" skips; a crash or any other end
  // of the child is a failure of the listing.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) return std::nullopt;
  // Even an empty listing sends its "L", so no output at all means that the child did not answer.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty())
    return Listing(Failure{"the listing process ended abnormally (status " + std::to_string(status) + ")"});
  if (out[0] == 'E') return Listing(Failure{out.substr(1)});
  std::vector<std::string> paths;
  // Starts at 1 to pass over the letter. For "L/t/a\n/t/b\n" the newline at 5 ends "/t/a", the
  // next path starts at 6, and the search from 11 finds nothing and stops.
  for (std::size_t start = 1, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
    paths.push_back(out.substr(start, end - start));
  return Listing(std::move(paths));
}

}  // namespace

TEST(ListImageFiles, UnreadableSubfolderFailsOnlyARecursiveListing) {
  // mkdtemp creates the root with mode 0700. It is opened up first, since the other user would
  // otherwise be refused at the root and never reach the locked folder.
  TempTree tree;
  ::chmod(tree.root().c_str(), 0755);
  tree.file("a.jpg");
  tree.file("open/b.jpg");
  // The file has to be made before the folder loses its permissions. TempTree gives them back when
  // it cleans up.
  tree.file("locked/deeper/c.jpg");
  ::chmod(tree.path("locked").c_str(), 0);

  auto recursive = list_without_privileges(tree.root(), true);
  // This tests the outer optional; the next line looks inside it at the listing's own result.
  if (!recursive) GTEST_SKIP() << "no unprivileged user to list as";
  ASSERT_FALSE(*recursive) << "a failed listing carries no paths";
  EXPECT_EQ(recursive->error(), "Permission denied (os error 13)");

  // The flat listing meets "locked" as a name but has no need to open it, so it succeeds with the
  // one image in the root.
  auto flat = list_without_privileges(tree.root(), false);
  ASSERT_TRUE(flat);
  ASSERT_TRUE(*flat) << flat->error();
  EXPECT_EQ(flat->value(), std::vector<std::string>{tree.path("a.jpg")});
}
