/*
 * Runs the directory watcher on real temporary folders and compares the lines its notices would
 * write with those expected. Lines hands the watcher a handler and stores what arrives;
 * start_watch() returns once the set-up is done, and stop() waits until the watcher has finished.
 * Notices arrive some time after the change that causes them, so tests wait for a line instead of
 * reading once. The WatchSetUp tests reach the same watcher through the watch_directory command,
 * the shared app state and a fake app.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "folders/temp_tree.h"
#include "folders/directory_watcher.h"
#include "folders/watch_state.h"
#include "support/fake_app.h"
#include "support/waiting.h"

using namespace pelura;
using namespace std::chrono_literals;
using pelura::testing::call;
using pelura::testing::eventually;
using pelura::testing::FakeApp;
using pelura::testing::open_window;
using pelura::testing::ready;
using pelura::testing::TempTree;
namespace fs = std::filesystem;

namespace {

constexpr auto DEADLINE = pelura::testing::kTestDeadline;

// The lines a watcher's notices would write, as they arrive.
class Lines {
 public:
  explicit Lines(std::string folder) : folder_(std::move(folder)) {}
  // The handler keeps a bare pointer to this object, so the object must stay where it is and
  // outlive the watcher. The lock is needed because notices can arrive while the test is reading.
  WatchHandler handler() {
    return [this](const WatchNotice& n) {
      std::lock_guard lock(mutex_);
      lines_.push_back(watch_notice_line(folder_, n));
    };
  }
  // Returns a copy, so callers can search and print the lines without holding the lock.
  std::vector<std::string> all() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& line) {
    auto lines = all();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  bool waits_for(const std::string& line) {
    return eventually([&] { return has(line); });
  }
  bool mentions(const std::string& text) {
    for (auto& l : all())
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // Builds the expected line in the watcher's own format. The first path gets only its opening
  // quote and later ones a comma before it, so a and b give paths=["a", "b"]. A rename inside the
  // tree lists the old path first, then the new one.
  std::string event(const std::string& kind, const std::vector<std::string>& paths) const {
    std::string list;
    for (auto& p : paths) list += (list.empty() ? "\"" : ", \"") + p + "\"";
    return "Directory watch event for " + folder_ + ": kind=" + kind + ", paths=[" + list + "]\n";
  }
  std::string method(const std::string& description) const {
    return "Directory watch for " + folder_ + ": " + description + "\n";
  }

 private:
  std::string folder_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The temporary stream is closed at the end of the statement, so the new bytes are in the file
// before the caller goes on.
void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

// Members are destroyed in reverse order: the watcher goes first, while the lines its handler
// writes to still exist. Keep lines declared above watcher.
struct Started {
  explicit Started(const std::string& root) : lines(root) {}
  Lines lines;
  std::unique_ptr<DirectoryWatcher> watcher;
};

// Started lives on the heap so that the address of lines, which the handler holds, stays the same
// when the result is returned. Waiting for ready() matters because a change made during set-up
// might be taken as part of the starting state and go unreported.
std::unique_ptr<Started> start_watch(const std::string& root, bool recursive, DirectoryWatchOptions options = {}) {
  auto s = std::make_unique<Started>(root);
  s->watcher = std::make_unique<DirectoryWatcher>(s->lines.handler(), std::move(options));
  EXPECT_TRUE(s->watcher->start(root, recursive));
  EXPECT_TRUE(ready(s->watcher->ready()));
  return s;
}

void stop(Started& s) {
  s.watcher->stop();
  // stop() only asks for the end; the finished() future tells when it is reached.
  EXPECT_TRUE(ready(s.watcher->finished()));
}

}  // namespace

TEST(DirectoryWatcher, RecursiveNotificationReportsEachKindOfChange) {
  TempTree tree, outside;
  tree.file("keep.jpg", "1");
  tree.folder("sub");
  tree.file("gone/deeper/z.png");
  outside.file("in.jpg");
  outside.file("album/inside.jpg");
  outside.folder("target");
  tree.link(outside.path("target"), "link");  // never followed
  const std::string& root = tree.root();

  auto s = start_watch(root, true);
  auto& lines = s->lines;
  EXPECT_EQ(s->watcher->method(), WatchMethodKind::Notification);
  // The four folders are the root, sub, gone and gone/deeper. The link to a folder is not counted.
  EXPECT_TRUE(lines.has(lines.method("inotify (4 folders, recursive)"))) << ::testing::PrintToString(lines.all());

  // The steps run in order on one tree, and each starts from what the one before left: keep.jpg
  // becomes sub/kept.jpg and then leaves the tree. The field folders is the number watched after
  // the step. It rises from 4 to 7 with new, new/two and album, falls to 5 when gone and its
  // subfolder are removed, and to 3 when new leaves with new/two.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> expected;
    std::size_t folders;
  } steps[] = {
      {"create", [&] { tree.file("a.jpg"); }, {lines.event("Create(File)", {tree.path("a.jpg")})}, 4},
      {"change",
       [&] { append(tree.path("keep.jpg"), "2"); },
       {lines.event("Modify(Data)", {tree.path("keep.jpg")})},
       4},
      {"delete", [&] { fs::remove(tree.path("a.jpg")); }, {lines.event("Remove(File)", {tree.path("a.jpg")})}, 4},
      {"rename inside",
       [&] { fs::rename(tree.path("keep.jpg"), tree.path("sub/kept.jpg")); },
       {lines.event("Modify(Rename)", {tree.path("keep.jpg"), tree.path("sub/kept.jpg")})},
       4},
      {"rename out",
       [&] { fs::rename(tree.path("sub/kept.jpg"), outside.path("kept.jpg")); },
       {lines.event("Remove(MovedOut)", {tree.path("sub/kept.jpg")})},
       4},
      {"rename in",
       [&] { fs::rename(outside.path("in.jpg"), tree.path("sub/in.jpg")); },
       {lines.event("Create(MovedIn)", {tree.path("sub/in.jpg")})},
       4},
      {"new subfolder and a file inside",
       [&] {
         // The file follows its folder at once, possibly before the new folder is being watched,
         // and must be reported all the same.
         fs::create_directory(tree.path("new"));
         tree.file("new/b.jpg");
       },
       {lines.event("Create(Folder)", {tree.path("new")}), lines.event("Create(File)", {tree.path("new/b.jpg")})},
       5},
      {"file two levels down in the new subfolder",
       [&] { tree.file("new/two/c.jpg"); },
       {lines.event("Create(Folder)", {tree.path("new/two")}),
        lines.event("Create(File)", {tree.path("new/two/c.jpg")})},
       6},
      {"folder moved in",
       [&] { fs::rename(outside.path("album"), tree.path("album")); },
       {lines.event("Create(MovedIn)", {tree.path("album")})},
       7},
      {"file in the folder moved in",
       [&] { tree.file("album/d.jpg"); },
       {lines.event("Create(File)", {tree.path("album/d.jpg")})},
       7},
      {"removed subfolder",
       [&] { fs::remove_all(tree.path("gone")); },
       {lines.event("Remove(File)", {tree.path("gone/deeper/z.png")}),
        lines.event("Remove(Folder)", {tree.path("gone")})},
       5},
      {"subfolder moved out",
       [&] { fs::rename(tree.path("new"), outside.path("new")); },
       {lines.event("Remove(MovedOut)", {tree.path("new")})},
       3},
  };
  for (auto& step : steps) {
    step.act();
    // The search covers the lines gathered since the start, so a step needs a kind and path that
    // no earlier step has produced. The order of lines within a step is not checked.
    for (auto& line : step.expected) EXPECT_TRUE(lines.waits_for(line)) << step.what << ": " << line;
    // Waiting for the count also prepares the next step: album, for instance, has to be watched
    // before a file is made in it.
    EXPECT_TRUE(eventually([&] { return s->watcher->notified_folders() == step.folders; }))
        << step.what << ": " << s->watcher->notified_folders() << " folders watched";
  }

  // Neither a link's target nor a folder that moved out is watched.
  outside.file("target/t.jpg");
  // This is the folder that was watched as new inside the tree until the last step moved it here.
  outside.file("new/e.jpg");
  tree.file("last.jpg");
  // last.jpg is made after the two outside files, so once its line is in, a notice about them
  // should have come too. That gives the two checks below their meaning.
  EXPECT_TRUE(lines.waits_for(lines.event("Create(File)", {tree.path("last.jpg")})));
  EXPECT_FALSE(lines.mentions(outside.root()));
  EXPECT_FALSE(lines.mentions(tree.path("link/")));
  stop(*s);
}

TEST(DirectoryWatcher, FolderMovedOutLeavesFoldersThatOnlyShareItsNamePrefix) {
  TempTree tree, outside;
  tree.folder("new/inner");
  tree.folder("newer");
  tree.folder("new-b");
  auto s = start_watch(tree.root(), true);
  auto& lines = s->lines;
  // The root, new, new/inner, newer and new-b make 5. After the move the root, newer and new-b
  // remain, which is 3; comparing only the leading characters of the paths would have dropped
  // newer and new-b as well.
  ASSERT_EQ(s->watcher->notified_folders(), 5u);
  fs::rename(tree.path("new"), outside.path("new"));
  EXPECT_TRUE(lines.waits_for(lines.event("Remove(MovedOut)", {tree.path("new")})));
  EXPECT_TRUE(eventually([&] { return s->watcher->notified_folders() == 3u; })) << s->watcher->notified_folders();
  tree.file("newer/c.jpg");
  tree.file("new-b/d.jpg");
  EXPECT_TRUE(lines.waits_for(lines.event("Create(File)", {tree.path("newer/c.jpg")})));
  EXPECT_TRUE(lines.waits_for(lines.event("Create(File)", {tree.path("new-b/d.jpg")})));
  stop(*s);
}

TEST(DirectoryWatcher, OneLevelNotificationIgnoresSubfolders) {
  TempTree tree;
  tree.folder("sub");
  auto s = start_watch(tree.root(), false);
  EXPECT_TRUE(s->lines.has(s->lines.method("inotify (1 folder)")));
  // Made before y.jpg, so that the line for y.jpg shows the time for a notice about this file has
  // passed.
  tree.file("sub/x.jpg");
  tree.file("y.jpg");
  EXPECT_TRUE(s->lines.waits_for(s->lines.event("Create(File)", {tree.path("y.jpg")})));
  EXPECT_FALSE(s->lines.mentions("x.jpg"));
  stop(*s);
}

TEST(DirectoryWatcher, PollsWhereNotificationCannotBeSetUp) {
  // Two ways to end up polling. The first case allows 2 watched folders where the root, sub1 and
  // sub2 need 3; the second has room for 100 but turns inotify off.
  struct Case {
    const char* what;
    DirectoryWatchOptions options;
    std::string reason;
  } cases[] = {
      {"watch limit", {50ms, 2, true, {}}, "inotify watch limit reached"},
      {"no inotify", {50ms, 100, false, {}}, "inotify unavailable"},
  };
  for (auto& c : cases) {
    TempTree tree;
    tree.folder("sub1");
    tree.folder("sub2");
    auto s = start_watch(tree.root(), true, c.options);
    EXPECT_EQ(s->watcher->method(), WatchMethodKind::Polling) << c.what;
    EXPECT_TRUE(s->lines.has(s->lines.method("polling every 50 ms (" + c.reason + ")")))
        << c.what << ": " << ::testing::PrintToString(s->lines.all());
    tree.file("sub2/x.jpg");
    EXPECT_TRUE(s->lines.waits_for(s->lines.event("Create(File)", {tree.path("sub2/x.jpg")}))) << c.what;
    stop(*s);
  }
}

TEST(DirectoryWatcher, SwitchesToPollingWhenANewFolderExceedsTheLimit) {
  TempTree tree;
  tree.folder("sub");
  // The limit of 2 is just filled by the root and sub, so the watch starts with notification and
  // sub/more is the folder that breaks it.
  auto s = start_watch(tree.root(), true, {50ms, 2, true, {}});
  ASSERT_EQ(s->watcher->method(), WatchMethodKind::Notification);
  fs::create_directory(tree.path("sub/more"));
  EXPECT_TRUE(s->lines.waits_for(s->lines.method("polling every 50 ms (inotify watch limit reached)")));
  EXPECT_TRUE(eventually([&] { return s->watcher->method() == WatchMethodKind::Polling; }));
  // Made only after the switch, so this file can be reported by polling alone.
  tree.file("sub/more/x.jpg");
  EXPECT_TRUE(s->lines.waits_for(s->lines.event("Create(File)", {tree.path("sub/more/x.jpg")})));
  stop(*s);
}

// Sync tools and version control remove or rename a folder and make it
// again: the watch waits for it, reports what it holds, and goes on.
TEST(DirectoryWatcher, WatchedFolderThatGoesAwayIsWatchedAgainOnceBack) {
  struct Case {
    const char* what;
    // go takes the watched folder away; back makes the path exist again with new.jpg in it,
    // whichever way the folder returns.
    std::function<void(TempTree&, const std::string&folder)> go, back;
  } cases[] = {
      {"removed and made again", [](TempTree&, const std::string& f) { fs::remove_all(f); },
       [](TempTree&, const std::string& f) {
         fs::create_directory(f);
         std::ofstream(f + "/new.jpg") << "x";
       }},
      {"renamed away and made again", [](TempTree&, const std::string& f) { fs::rename(f, f + ".old"); },
       [](TempTree&, const std::string& f) {
         fs::create_directory(f);
         std::ofstream(f + "/new.jpg") << "x";
       }},
      {"renamed away and back", [](TempTree&, const std::string& f) { fs::rename(f, f + ".old"); },
       [](TempTree&, const std::string& f) {
         // Written while the folder has its other name, so the file is already inside when the
         // folder comes back and must still be reported.
         std::ofstream(f + ".old/new.jpg") << "x";
         fs::rename(f + ".old", f);
       }},
      {"replaced by a folder moved in", [](TempTree&, const std::string& f) { fs::remove_all(f); },
       [](TempTree& t, const std::string& f) {
         t.file("elsewhere/new.jpg");
         fs::rename(t.path("elsewhere"), f);
       }},
      {"its parent removed and made again", [](TempTree& t, const std::string&) { fs::remove_all(t.path("top")); },
       [](TempTree&, const std::string& f) {
         fs::create_directories(f);
         std::ofstream(f + "/new.jpg") << "x";
       }},
      // No event tells the folder's own watch of this.
      {"its parent renamed away and made again",
       [](TempTree& t, const std::string&) { fs::rename(t.path("top"), t.path("top.old")); },
       [](TempTree&, const std::string& f) {
         // The first folder still exists under top.old, so the watcher has to go by the path and
         // not by the folder it opened at the start.
         fs::create_directories(f);
         std::ofstream(f + "/new.jpg") << "x";
       }},
  };
  // Each mode runs with each case, 3 times 6 runs. The method expected is the one in use before
  // the loss, so a watch by inotify must not stay on polling after the folder returns.
  struct Mode {
    const char* what;
    DirectoryWatchOptions options;
    bool recursive;
    WatchMethodKind method;
  } modes[] = {
      {"inotify", {}, false, WatchMethodKind::Notification},
      {"inotify, recursive", {}, true, WatchMethodKind::Notification},
      {"polling", {50ms, 100, false, {}}, true, WatchMethodKind::Polling},
  };
  for (auto& mode : modes) {
    for (auto& c : cases) {
      TempTree tree;
      // Two levels deep, so that a case can remove or rename the parent while the root of the
      // temporary tree stays.
      std::string folder = tree.folder("top/album");
      tree.file("top/album/old.jpg");
      auto s = start_watch(folder, mode.recursive, mode.options);
      auto& lines = s->lines;
      const std::string where = std::string(mode.what) + ", " + c.what;
      c.go(tree, folder);
      // The loss must be reported before the folder is made again; otherwise a quick removal and
      // return could pass as a single change.
      EXPECT_TRUE(lines.waits_for(lines.event("Remove(Folder)", {folder}))) << where;
      c.back(tree, folder);
      EXPECT_TRUE(lines.waits_for(lines.event("Create(Folder)", {folder}))) << where;
      EXPECT_TRUE(lines.waits_for(lines.event("Create(File)", {folder + "/new.jpg"})))
          << where << ": " << ::testing::PrintToString(lines.all());
      EXPECT_TRUE(eventually([&] { return s->watcher->method() == mode.method; })) << where;
      // Watched as before: a later change is reported too.
      tree.file("top/album/later.jpg");
      EXPECT_TRUE(lines.waits_for(lines.event("Create(File)", {folder + "/later.jpg"}))) << where;
      // A wait of zero only looks at the future: losing the folder and getting it back must not
      // have ended the watch.
      EXPECT_EQ(s->watcher->finished().wait_for(0ms), std::future_status::timeout) << where;
      stop(*s);
    }
  }
}

TEST(DirectoryWatcher, StopWhileTheFolderIsGoneEndsTheWatch) {
  TempTree tree;
  std::string folder = tree.folder("album");
  auto s = start_watch(folder, false);
  fs::remove_all(folder);
  // Makes sure that stop() arrives while the watcher is waiting for the path, not before it has
  // noticed the loss.
  EXPECT_TRUE(s->lines.waits_for(s->lines.method("waiting for the path to be made again")));
  stop(*s);
  fs::create_directory(folder);
  // After the stop there is no line to wait for, so a short pause gives an unwanted notice time to
  // show up.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(s->lines.mentions("kind=Create"));
}

TEST(DirectoryWatcher, StopDuringSetUpNeverReports) {
  TempTree tree;
  std::promise<void> release;
  auto gate = release.get_future().share();
  DirectoryWatchOptions options;
  // Holds the set-up until the test lets it go. The future is shared because std::function needs a
  // callable it can copy, and a plain future cannot be copied.
  options.before_set_up = [gate] { gate.wait(); };
  Lines lines(tree.root());
  DirectoryWatcher watcher(lines.handler(), options);
  // Succeeds although the path is missing, since set-up is still held at the gate. A start() that
  // waited for set-up would hang here.
  ASSERT_TRUE(watcher.start(tree.path("missing"), true));
  // The stop has to come before the release, or the set-up could run first and report the missing
  // path.
  watcher.stop();
  release.set_value();
  EXPECT_TRUE(ready(watcher.finished()));
  EXPECT_TRUE(lines.all().empty()) << ::testing::PrintToString(lines.all());
}

// Through the commands: the page's view of the same rules.
class WatchSetUp : public ::testing::Test {
 public:
  // Takes the futures first, because clearing the entries gives up the watchers, and waits for
  // them after the lock is released. A test may also call this by hand: the entries are then empty
  // the second time, and a shared future can be waited on again.
  void TearDown() override {
    std::vector<std::shared_future<void>> done;
    {
      std::lock_guard lock(state.watch.mutex);
      for (auto& [label, entry] : state.watch.entries) done.push_back(entry.watcher->finished());
      state.watch.entries.clear();
    }
    for (auto& f : done) EXPECT_TRUE(ready(f));
    for (auto& f : dropped) EXPECT_TRUE(ready(f));
  }
  CommandResult watch(const std::string& label, const std::string& path) {
    return call(app, state, "watch_directory", {{"label", label}, {"path", path}, {"recursive", true}});
  }
  std::shared_future<void> finished_of(const std::string& label) {
    std::lock_guard lock(state.watch.mutex);
    return state.watch.entries.at(label).watcher->finished();
  }

  FakeApp app;
  AppState state;
  std::vector<std::shared_future<void>> dropped;
};

TEST_F(WatchSetUp, AnswersAtOnceAndAWatchDroppedDuringSetUpNeverReports) {
  struct Case {
    const char* what;
    std::function<void(WatchSetUp&, const std::string& other)> drop;
  } cases[] = {
      {"replaced", [](WatchSetUp& t, const std::string& other) { t.watch("main", other); }},
      {"unwatched",
       [](WatchSetUp& t, const std::string&) {
         call(t.app, t.state, "unwatch_directory", {{"label", "main"}});
       }},
      {"window closed", [](WatchSetUp& t, const std::string&) { stop_watching_window(t.state.watch, "main"); }},
  };
  open_window(app, "main");
  for (auto& c : cases) {
    TempTree first, second;
    first.file("a.jpg");
    // The path is inside a fresh temporary tree, so neither events nor output from an earlier case
    // can be mistaken for this one.
    std::string missing = first.path("missing");  // would report an error at once
    std::promise<void> release;
    auto gate = release.get_future().share();
    state.watch.options.before_set_up = [gate] { gate.wait(); };
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(watch("main", missing).value().is_null()) << c.what;  // answered while the set-up waits
    // Taken before the drop, since afterwards the entry is gone or belongs to the watch that
    // replaced it.
    dropped.push_back(finished_of("main"));
    // Only the first watch is to be held; the one that replaces it gets no gate.
    state.watch.options.before_set_up = nullptr;
    c.drop(*this, second.root());
    release.set_value();
    EXPECT_TRUE(ready(dropped.back())) << c.what;
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find(missing), std::string::npos) << c.what << ": " << err;
    for (auto& e : app.events()) EXPECT_NE(e.payload, (Json{{"path", missing}})) << c.what;
    // Ends the replacing watch while its folder still exists, as both trees are removed at the end
    // of this round.
    TearDown();
  }
}

TEST_F(WatchSetUp, OnlyOpenWindowsMayWatch) {
  TempTree tree;
  auto answer = watch("invented-1", tree.root());
  ASSERT_TRUE(answer.is_error());
  EXPECT_EQ(answer.error_text(), "窗口不存在: invented-1");
  // The refusal comes before anything is stored, so no entry is left for a window that does not
  // exist.
  EXPECT_TRUE(state.watch.entries.empty());
  open_window(app, "main-5");
  EXPECT_TRUE(watch("main-5", tree.root()).value().is_null());
  EXPECT_EQ(state.watch.entries.count("main-5"), 1u);
}

TEST_F(WatchSetUp, WatchLimitFromTheStateIsUsedAndTheLineSaysSo) {
  TempTree tree;
  tree.folder("a/b");
  open_window(app, "main");
  // Room for one folder only: the root fits, but a and a/b do not, so the watch has to poll.
  state.watch.options = {50ms, 1, true, {}};
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(watch("main", tree.root()).value().is_null());
  std::shared_future<void> set_up;
  {
    std::lock_guard lock(state.watch.mutex);
    // Only the future is fetched under the lock; the wait happens after it is released.
    set_up = state.watch.entries.at("main").watcher->ready();
  }
  ASSERT_TRUE(ready(set_up));
  tree.file("a/b/x.jpg");
  EXPECT_TRUE(eventually([&] { return !app.events().empty(); }));
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Directory watch for " + tree.root() + ": polling every 50 ms (inotify watch limit reached)\n"),
            std::string::npos)
      << err;
  // The page is told the folder it asked to watch, not the file a/b/x.jpg that changed.
  EXPECT_EQ(app.events().front().payload, (Json{{"path", tree.root()}}));
}
