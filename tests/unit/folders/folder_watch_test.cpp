/*
 * Tests the folder watching commands and the watcher behind them on real folders. The
 * WatchCommands fixture sends commands through a FakeApp and looks for their effect in the events
 * the app recorded, in state.watch.entries and in captured stderr. Changes are noticed on other
 * threads, so the tests wait with eventually() or on the watcher's ready() and finished() futures.
 * A change must come after watch() has returned, because that is when the watch is in place. The
 * remaining tests drive FolderWatcher directly, or check notice lines and snapshot differences on
 * values built by hand.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "folders/temp_tree.h"
#include "folders/folder_snapshot.h"
#include "folders/folder_watcher.h"
#include "folders/watch_state.h"
#include "support/fake_app.h"
#include "support/waiting.h"

using namespace pelura;
using namespace std::chrono_literals;
using pelura::testing::call;
using pelura::testing::EmittedEvent;
using pelura::testing::eventually;
using pelura::testing::FakeApp;
using pelura::testing::open_window;
using pelura::testing::ready;
using pelura::testing::TempTree;

namespace {

constexpr auto DEADLINE = pelura::testing::kTestDeadline;

// Holds one app and one state per test. Entries are keyed by window label, with one watcher each.
// The helpers copy a shared future out under the mutex and wait on it only after releasing the
// lock, so no wait happens with the mutex held.
class WatchCommands : public ::testing::Test {
 protected:
  // Watcher threads use the fake app, so they must end before it does.
  void TearDown() override {
    // The futures are collected before the entries are cleared, because the entries are the way to
    // reach the watchers. A shared future stays usable after the entry it came from is gone.
    std::vector<std::shared_future<void>> done;
    {
      std::lock_guard lock(state.watch.mutex);
      for (auto& [label, entry] : state.watch.entries) done.push_back(entry.watcher->finished());
      state.watch.entries.clear();
    }
    // A watcher that does not end in time fails the test that left it running.
    for (auto& f : done) EXPECT_TRUE(ready(f));
  }

  // Opens the window if need be and waits until the watch is set up.
  CommandResult watch(const std::string& label, const std::string& path, bool recursive = false) {
    // A label can be watched twice in one test, so its window is opened only the first time.
    if (!app.window_exists(label)) open_window(app, label);
    auto answer = call(app, state, "watch_directory", {{"label", label}, {"path", path}, {"recursive", recursive}});
    // Stays invalid when the command left no entry behind, in which case there is nothing to wait
    // for.
    std::shared_future<void> set_up;
    {
      std::lock_guard lock(state.watch.mutex);
      auto it = state.watch.entries.find(label);
      // Looked up after the command has run, so when a label is watched again this is the new
      // watcher's future.
      if (it != state.watch.entries.end()) set_up = it->second.watcher->ready();
    }
    if (set_up.valid()) {
      EXPECT_TRUE(ready(set_up));
    }
    return answer;
  }
  // The label must have an entry, since at() throws otherwise. Call this before the entry is
  // replaced or removed; afterwards the old watcher can no longer be reached from here.
  std::shared_future<void> finished_of(const std::string& label) {
    std::lock_guard lock(state.watch.mutex);
    return state.watch.entries.at(label).watcher->finished();
  }
  // Paths are compared as text, so "/t" and "/t/" count as different folders. Each event adds 1 or
  // 0, depending on whether target, name and payload all match.
  std::size_t changes_for(const std::string& label, const std::string& path) {
    std::size_t n = 0;
    for (auto& e : app.events())
      n += e.target == label && e.event == "directory-changed" && e.payload == Json{{"path", path}};
    return n;
  }

  // Declared before state and therefore destroyed after it, as members go in reverse order.
  FakeApp app;
  AppState state;
};

}  // namespace

TEST_F(WatchCommands, CreatingChangingAndDeletingAFileTellsTheWatchingWindow) {
  TempTree tree;
  // Made before the watch starts, so that appending to it later is a modification and not a
  // creation.
  tree.file("old.jpg", "1");
  std::string given = tree.root() + "/";  // kept as given, trailing "/" included
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(watch("main-7", given).value().is_null());

  // One step may cause several events, so each step waits for the count to rise above the last one
  // read, not for an exact number. If creating brings it to 2, the modification has to bring it to
  // 3 or more.
  std::size_t seen = 0;
  auto expect_change = [&](const char* step) {
    EXPECT_TRUE(eventually([&] { return changes_for("main-7", given) > seen; })) << step;
    seen = changes_for("main-7", given);
  };
  tree.file("new.jpg");
  expect_change("create");
  std::ofstream(tree.path("old.jpg"), std::ios::app) << "more";
  expect_change("modify");
  std::filesystem::remove(tree.path("new.jpg"));
  expect_change("remove");

  std::string err = ::testing::internal::GetCapturedStderr();
  // The given path already ends in "/", so the file name follows directly: the separator must not
  // be doubled in the logged path.
  EXPECT_NE(err.find("Directory watch event for " + given + ": kind=Create(File), paths=[\"" + given + "new.jpg\"]\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Directory watch event for " + given + ": kind=Remove(File), paths=[\"" + given + "new.jpg\"]\n"),
            std::string::npos)
      << err;
  for (auto& e : app.events()) EXPECT_EQ(e.target, "main-7");
}

TEST_F(WatchCommands, SecondWatchForALabelReplacesTheFirst) {
  TempTree first, second;
  ASSERT_TRUE(watch("main", first.root()).value().is_null());
  // Taken now because the second watch puts a new watcher under the same label, and finished_of
  // would then return that one's future.
  auto first_done = finished_of("main");
  ASSERT_TRUE(watch("main", second.root()).value().is_null());
  {
    std::lock_guard lock(state.watch.mutex);
    ASSERT_EQ(state.watch.entries.size(), 1u);
    EXPECT_EQ(state.watch.entries.at("main").path, second.root());
  }
  // Waiting for the first watcher to end makes the zero count at the end final. Without it, zero
  // might only mean that no event had arrived yet.
  ASSERT_TRUE(ready(first_done)) << "the first watcher is still polling";

  first.file("a.jpg");
  second.file("b.jpg");
  EXPECT_TRUE(eventually([&] { return changes_for("main", second.root()) > 0; }));
  EXPECT_EQ(changes_for("main", first.root()), 0u);
}

TEST_F(WatchCommands, MissingFolderWritesOneErrorAndNeverEmits) {
  TempTree tree;
  std::string missing = tree.path("gone");
  ::testing::internal::CaptureStderr();
  // A folder that cannot be watched is no command error: the answer is still null and the failure
  // goes to stderr.
  ASSERT_TRUE(watch("main", missing).value().is_null());
  // Nothing watches the folder, so nothing can emit later.
  EXPECT_TRUE(ready(finished_of("main")));
  std::string err = ::testing::internal::GetCapturedStderr();
  // The whole captured text is compared, so a second error line or a retry message would fail the
  // test too.
  EXPECT_EQ(err, "Directory watch error for " + missing +
                     ": WatchError { message: \"No such file or directory (os error 2)\", paths: [\"" + missing +
                     "\"] }\n");
  EXPECT_TRUE(app.events().empty());
}

TEST_F(WatchCommands, FolderRemovedAndMadeAgainTellsTheWindowOfItsNewFiles) {
  TempTree tree;
  std::string folder = tree.folder("album");
  tree.file("album/old.jpg");
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(watch("main", folder).value().is_null());
  // Takes old.jpg along with the folder, so the later listing must not show it.
  std::filesystem::remove_all(folder);
  EXPECT_TRUE(eventually([&] { return changes_for("main", folder) > 0; })) << "the removal";
  // The folder is made again only after the watcher reports that it has no watch method in use.
  // The event count is then read as the starting point, so that a later rise can be put down to
  // the folder's return.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(state.watch.mutex);
    return state.watch.entries.at("main").watcher->method() == WatchMethodKind::None;
  })) << "waiting for the folder";
  std::size_t before = changes_for("main", folder);
  std::filesystem::create_directory(folder);
  for (auto name : {"a.jpg", "b.jpg", "c.jpg"}) tree.file(std::string("album/") + name);
  EXPECT_TRUE(eventually([&] { return changes_for("main", folder) > before; })) << "the return";
  // The listing the window then asks for shows the new files.
  auto listing = call(app, state, "list_image_files", {{"directory", folder}, {"recursive", false}});
  ASSERT_FALSE(listing.is_error()) << listing.error_text();
  // Just the three new files; a count of 4 would mean that something from the removed folder was
  // still being listed.
  EXPECT_EQ(listing.value().size(), 3u);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Directory watch event for " + folder + ": kind=Remove(Folder), paths=[\"" + folder + "\"]\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Directory watch event for " + folder + ": kind=Create(Folder), paths=[\"" + folder + "\"]\n"),
            std::string::npos)
      << err;
  // An unrelated command must still be answered after the folder has gone and come back.
  auto meta = call(app, state, "app_metadata", Json::object());
  ASSERT_FALSE(meta.is_error()) << meta.error_text();
  EXPECT_EQ(meta.value()["name"], "Pelura");
}

TEST_F(WatchCommands, UnwatchStopsTheWatcherAndAnswersNullForAnyLabel) {
  TempTree tree;
  // Neither a window nor an entry exists for this label, and the answer is null all the same.
  EXPECT_TRUE(call(app, state, "unwatch_directory", {{"label", "never-watched"}}).value().is_null());
  ASSERT_TRUE(watch("main", tree.root()).value().is_null());
  // The future has to be taken first, as the command removes the entry it is read from.
  auto done = finished_of("main");
  EXPECT_TRUE(call(app, state, "unwatch_directory", {{"label", "main"}}).value().is_null());
  EXPECT_TRUE(state.watch.entries.empty());
  EXPECT_TRUE(ready(done));
}

TEST_F(WatchCommands, ClosingAWindowDropsItsWatcher) {
  TempTree tree;
  // The fixture itself does not connect closing a window to the watchers, so the test registers
  // that listener before it opens any window.
  app.add_window_closed_listener([this](const std::string& label) { stop_watching_window(state.watch, label); });
  ASSERT_TRUE(watch("main", tree.root()).value().is_null());
  ASSERT_TRUE(watch("main-2", tree.root()).value().is_null());
  auto done = finished_of("main");
  app.close_window("main");
  EXPECT_TRUE(ready(done));
  // Only the closed window's entry may go. The other watcher keeps running until TearDown ends it.
  std::lock_guard lock(state.watch.mutex);
  EXPECT_EQ(state.watch.entries.count("main"), 0u);
  EXPECT_EQ(state.watch.entries.count("main-2"), 1u);
}

TEST_F(WatchCommands, ShutdownStopsEveryWatcherAndWaitsForIt) {
  TempTree tree;
  ASSERT_TRUE(watch("main", tree.root()).value().is_null());
  // One plain and one recursive watch, so that shutdown has to end both sorts.
  ASSERT_TRUE(watch("main-2", tree.root(), true).value().is_null());
  auto first = finished_of("main"), second = finished_of("main-2");
  EXPECT_TRUE(stop_all_watchers(state.watch));
  EXPECT_TRUE(state.watch.entries.empty());
  // With 0ms allowed, the future must already be ready: stop_all_watchers has to do the waiting
  // before it returns.
  EXPECT_TRUE(ready(first, 0ms));
  EXPECT_TRUE(ready(second, 0ms));
}

TEST_F(WatchCommands, ArgumentsAreRequired) {
  // Sent with call() because the watch() helper always passes "recursive". The error has to name
  // the missing argument, and no entry may be left behind.
  auto answer = call(app, state, "watch_directory", {{"label", "main"}, {"path", "/tmp"}});
  ASSERT_TRUE(answer.is_error());
  EXPECT_NE(answer.error_text().find("recursive"), std::string::npos) << answer.error_text();
  EXPECT_TRUE(state.watch.entries.empty());
}

TEST(FolderWatcher, StopNeverWaitsForAHandlerThatIsReporting) {
  TempTree tree;
  // One promise tells the test that the handler has been entered, the other keeps the handler
  // there until the test lets it go.
  std::promise<void> entered_promise, release_promise;
  auto entered = entered_promise.get_future();
  // Shared because the handler captures its own copy, and a plain future cannot be copied.
  auto release = release_promise.get_future().share();
  std::atomic<int> calls{0};
  FolderWatcher watcher(
      [&, release](const WatchNotice&) {
        // Only the first call blocks. The test also keeps set_value from running twice, which
        // would throw.
        if (calls++ == 0) {
          entered_promise.set_value();
          release.wait();  // like an emission that waits on the stopping thread
        }
      },
      50ms);
  ASSERT_TRUE(watcher.watch(tree.root(), false));
  // Two files, so that there can be more to report while the first handler call is still held up.
  tree.file("a.jpg");
  tree.file("b.jpg");
  ASSERT_EQ(entered.wait_for(DEADLINE), std::future_status::ready);

  // stop() runs on its own thread, so that a stop() that waits shows up as a timeout here and does
  // not hang the test.
  auto stopping = std::async(std::launch::async, [&] { watcher.stop(); });
  // This has to be an EXPECT: returning early would skip the release below, and the destructor of
  // a future from std::async waits for its task, so a stop() stuck on the handler would hang the
  // test for good.
  EXPECT_EQ(stopping.wait_for(DEADLINE), std::future_status::ready) << "stop() waited for the handler";
  release_promise.set_value();
  EXPECT_TRUE(ready(watcher.finished()));
  // Read after the watcher has finished, when no further call can raise the number.
  EXPECT_EQ(calls.load(), 1) << "a handler call began after stop()";
}

TEST(FolderWatcher, RecursiveWatchReportsChangesBelowTheFolder) {
  TempTree tree;
  tree.folder("sub/deeper");
  // The handler runs on the watcher's side while the test thread searches the same vector, so both
  // take this lock.
  std::mutex mutex;
  std::vector<std::string> lines;
  FolderWatcher watcher(
      [&](const WatchNotice& n) {
        std::lock_guard lock(mutex);
        lines.push_back(watch_notice_line(tree.root(), n));
      },
      50ms);
  ASSERT_TRUE(watcher.watch(tree.root(), true));
  tree.file("sub/deeper/x.png");
  std::string expected = "Directory watch event for " + tree.root() + ": kind=Create(File), paths=[\"" +
                         tree.path("sub/deeper/x.png") + "\"]\n";
  // Looks for the line anywhere in the list, since other notices may come before or after it.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), expected) != lines.end();
  }));
  // The handler refers to local variables, so the watcher has to be finished before they go out of
  // scope.
  watcher.stop();
  EXPECT_TRUE(ready(watcher.finished()));
}

TEST(WatchNoticeLine, WritesKindPathsAndFiltersEmission) {
  // Create, Modify, Remove and Other reach the window; Any, Access and errors are only written
  // out. An empty detail leaves out the parentheses, giving "kind=Other", and quotes and
  // backslashes inside a path are escaped.
  struct Case {
    WatchNotice notice;
    std::string line;
    bool emits;
  } cases[] = {
      {WatchEvent{WatchEventKind::Create, "File", {"/p/a.jpg"}},
       "Directory watch event for /p: kind=Create(File), paths=[\"/p/a.jpg\"]\n", true},
      {WatchEvent{WatchEventKind::Modify, "Data", {"/p/a\"b\\c.jpg", "/p/d"}},
       "Directory watch event for /p: kind=Modify(Data), paths=[\"/p/a\\\"b\\\\c.jpg\", \"/p/d\"]\n", true},
      {WatchEvent{WatchEventKind::Remove, "Folder", {"/p/sub"}},
       "Directory watch event for /p: kind=Remove(Folder), paths=[\"/p/sub\"]\n", true},
      {WatchEvent{WatchEventKind::Other, "", {}}, "Directory watch event for /p: kind=Other, paths=[]\n", true},
      {WatchEvent{WatchEventKind::Any, "", {"/p"}}, "Directory watch event for /p: kind=Any, paths=[\"/p\"]\n", false},
      {WatchEvent{WatchEventKind::Access, "Open", {"/p/a"}},
       "Directory watch event for /p: kind=Access(Open), paths=[\"/p/a\"]\n", false},
      {WatchError{"Permission denied (os error 13)", {"/p/x"}},
       "Directory watch error for /p: WatchError { message: \"Permission denied (os error 13)\", paths: "
       "[\"/p/x\"] }\n",
       false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watch_notice_line("/p", c.notice), c.line);
    int emitted = 0;
    ::testing::internal::CaptureStderr();
    // The handler must print the same line as watch_notice_line and call the emitter once or not
    // at all.
    handle_directory_watch_event("/p", c.notice, [&] { ++emitted; });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    EXPECT_EQ(emitted, c.emits ? 1 : 0) << c.line;
  }
}

TEST(SnapshotDiff, ReportsEachChangeByName) {
  // The three numbers are size, modification time and inode, in that order.
  auto entry = [](std::string name, SnapshotEntryType type, std::uint64_t size, std::int64_t mtime,
                  std::uint64_t inode) {
    return SnapshotEntry{std::move(name), type, size, mtime, inode};
  };
  // Each name stands for one difference: "grown" goes from size 1 to 2, "touched" from time 1 to
  // 2, "replaced" from inode 5 to 8, and "became" turns from file to folder under the same inode.
  // "gone" has no partner afterwards, "new" none before.
  FolderSnapshot before{
      {entry("same", SnapshotEntryType::File, 1, 1, 1), entry("gone", SnapshotEntryType::File, 1, 1, 2),
       entry("grown", SnapshotEntryType::File, 1, 1, 3), entry("touched", SnapshotEntryType::File, 1, 1, 4),
       entry("replaced", SnapshotEntryType::File, 1, 1, 5), entry("became", SnapshotEntryType::File, 1, 1, 6)},
      {}};
  // Another enumeration order for the same names must not matter.
  FolderSnapshot after{
      {entry("became", SnapshotEntryType::Folder, 1, 1, 6), entry("touched", SnapshotEntryType::File, 1, 2, 4),
       entry("new", SnapshotEntryType::Link, 1, 1, 7), entry("replaced", SnapshotEntryType::File, 1, 1, 8),
       entry("grown", SnapshotEntryType::File, 2, 1, 3), entry("same", SnapshotEntryType::File, 1, 1, 1)},
      {}};
  std::vector<std::string> seen;
  for (auto& c : diff_snapshots(before, after)) {
    const char* kind = c.kind == SnapshotChangeKind::Create   ? "Create"
                       : c.kind == SnapshotChangeKind::Modify ? "Modify"
                                                              : "Remove";
    seen.push_back(std::string(kind) + "(" + c.detail + ") " + c.name);
  }
  // The result is ordered by name, whatever the order of the snapshots. A change of type counts as
  // two changes, the removal first, while a new inode of the same type is a single Modify. "same"
  // yields nothing.
  EXPECT_EQ(seen, (std::vector<std::string>{"Remove(File) became", "Create(Folder) became", "Remove(File) gone",
                                            "Modify(Data) grown", "Create(Link) new", "Modify(Inode) replaced",
                                            "Modify(Data) touched"}));
  EXPECT_TRUE(diff_snapshots(after, after).empty());
}
