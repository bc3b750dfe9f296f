/*
 * Checks the limits the stores keep on file size and text length, and the handling of their
 * temporary files. A file over the cap counts as unreadable, and a write or text over its limit is
 * refused with the sizes in the message while the file on disk stays as it was. The read tests
 * first show that the small form is accepted, so the size alone explains the later refusal. The
 * write tests go mostly through commands and end by asking the application for its metadata, to
 * show that it still answers after the refusals.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "stores/bookmarks.h"
#include "stores/recent_items_store.h"
#include "stores/settings_store.h"
#include "stores/store_files.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"

using namespace pelura;
namespace fs = std::filesystem;

namespace {

using StoreLimits = pelura::testing::TempDataHome;

// Valid JSON made larger than the cap with blanks, which the reader would
// otherwise accept.
std::string padded(const std::string& json) { return json + std::string(kMaxStoreFileBytes, ' '); }

TEST_F(StoreLimits, FilesOverTheCapCountAsDamaged) {
  const std::string settings =
      R"({"recursiveSubdirectories":false,"theme":"dark","language":"fr","autoplayIntervalMs":5000,"wheelZoomStep":0.5})";
  write("settings.json", settings);
  ASSERT_EQ(load_settings().theme, "dark");
  write("settings.json", padded(settings));
  EXPECT_EQ(load_settings().theme, "system");  // the defaults

  // The photo must really exist, because entries whose path names nothing on disk are dropped on
  // reading. Otherwise the list could be empty for a reason other than the size.
  auto photo = make_file("a.jpg");
  const std::string recent = R"([{"path":")" + photo + R"(","isDirectory":false,"timestamp":1}])";
  write("recent_items.json", recent);
  ASSERT_EQ(read_recent_items().size(), 1u);
  write("recent_items.json", padded(recent));
  EXPECT_TRUE(read_recent_items().empty());
}

// The limit is inclusive: 100 bytes fit a limit of 100. With 99 the answer is nothing at all, not
// the first 99 bytes.
TEST_F(StoreLimits, ReadWholeFileKeepsToItsLimit) {
  write("x", std::string(100, 'a'));
  EXPECT_EQ(read_whole_file(file("x"), 100), std::string(100, 'a'));
  EXPECT_EQ(read_whole_file(file("x"), 99), std::nullopt);
}

std::string activation_line(const std::string& path) {
  ::testing::internal::CaptureStderr();
  // Whether a bookmark was found is judged by what the call prints to stderr: some text for a
  // stored path, none otherwise.
  activate_bookmark_for_path(path);
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(StoreLimits, BookmarksFollowTheFileAsItChanges) {
  // Both paths have the same length, so the two files have the same size. A change check that
  // relied on size alone would go on answering for the old path.
  const std::string a = (root / "a").string(), b = (root / "b").string();
  auto store = [](const std::string& path) {
    return R"({"entries":[{"path":")" + path + R"(","bookmark":"AQID","timestamp":1}]})";
  };
  write("bookmarks.json", store(a));
  EXPECT_NE(activation_line(a), "");
  EXPECT_NE(activation_line(a), "");  // the same version again
  write("bookmarks.json", store(b));  // same size, rewritten at once
  EXPECT_EQ(activation_line(a), "");
  EXPECT_NE(activation_line(b), "");
  write("bookmarks.json", padded(store(b)));
  EXPECT_EQ(activation_line(b), "");
  fs::remove(file("bookmarks.json"));
  EXPECT_EQ(activation_line(b), "");
}

// Writes that would make a store larger than its own read limit, and texts
// longer than a store keeps: refused with their reason, the file on disk as
// it was, and the viewer still answering.
class StoreWrites : public pelura::testing::TempDataHome {
 protected:
  // Runs after each test of this fixture, and before the base class cleans up, so the command
  // still finds its surroundings intact.
  void TearDown() override {
    auto meta = pelura::testing::call(app, state, "app_metadata", Json::object());
    EXPECT_EQ(meta.value()["name"], "Pelura") << meta.error_text();
    pelura::testing::TempDataHome::TearDown();
  }
  CommandResult call(const std::string& command, const Json& args) {
    return pelura::testing::call(app, state, command, args);
  }
  pelura::testing::FakeApp app;
  AppState state;
};

// The interval of 5000 differs from the default of 2000, which lets the test below tell a kept
// record from a fallback to defaults.
Json settings_with(const std::string& theme, const std::string& language) {
  return {{"recursiveSubdirectories", false},
          {"theme", theme},
          {"language", language},
          {"autoplayIntervalMs", 5000},
          {"wheelZoomStep", 0.5}};
}

TEST_F(StoreWrites, SettingTextsAreShort) {
  ASSERT_FALSE(call("update_settings", {{"settings", settings_with("dark", "fr")}}).is_error());
  const std::string saved = *read("settings.json");
  // The limit counts bytes and applies to each text separately: 64 and 64 together are stored,
  // while 65 in either one is refused. The first row's 4u << 20 is 4194304 bytes.
  struct Case {
    std::string theme, language;
    const char* error;  // nullptr: stored
  } cases[] = {
      {"dark", std::string(4u << 20, 'x'), "设置文本过长: language 4194304 字节, 上限为 64 字节"},
      {"dark", std::string(65, 'x'), "设置文本过长: language 65 字节, 上限为 64 字节"},
      {std::string(65, 'x'), "fr", "设置文本过长: theme 65 字节, 上限为 64 字节"},
      {std::string(64, 'x'), std::string(64, 'y'), nullptr},
      {"light", "zh-TW", nullptr},
  };
  for (const auto& c : cases) {
    // Read again for each row, because an accepted row changes what the next refusal must
    // preserve.
    const std::string before = *read("settings.json");
    auto r = call("update_settings", {{"settings", settings_with(c.theme, c.language)}});
    auto now = call("get_settings", Json::object()).value();
    if (c.error) {
      EXPECT_EQ(r.error_text(), c.error);
      EXPECT_EQ(*read("settings.json"), before);
    } else {
      EXPECT_FALSE(r.is_error()) << r.error_text();
      EXPECT_EQ(now["theme"], c.theme);
      EXPECT_EQ(now["language"], c.language);
    }
    EXPECT_EQ(now["autoplayIntervalMs"], 5000);  // never the defaults
  }
  EXPECT_NE(saved, *read("settings.json"));
}

TEST_F(StoreWrites, RecentPathsAreAtMostPathMax) {
  for (int i = 0; i < 5; ++i)
    ASSERT_FALSE(
        call("add_recent_item", {{"path", make_file(std::to_string(i) + ".jpg")}, {"isDirectory", false}}).is_error());
  const std::string before = *read("recent_items.json");
  // The five accepted items have sent events of their own, so later counts are taken relative to
  // this number.
  const std::size_t events_before = app.events().size();
  auto huge = call("add_recent_item", {{"path", "/" + std::string(5u << 20, 'p')}, {"isDirectory", false}});
  EXPECT_EQ(huge.error_text(), "路径过长: 5242881 字节, 上限为 4096 字节");
  // The leading slash counts too: 1 + 4096 gives 4097, one byte over.
  auto over = call("add_recent_item", {{"path", "/" + std::string(4096, 'p')}, {"isDirectory", true}});
  EXPECT_EQ(over.error_text(), "路径过长: 4097 字节, 上限为 4096 字节");
  // Trailing slashes are not part of what is stored.
  auto trimmed = call("add_recent_item", {{"path", "/" + std::string(4095, 'p') + "//"}, {"isDirectory", true}});
  // The path is 4098 bytes as sent, but 4096 once the two trailing slashes are gone, which just
  // fits.
  EXPECT_FALSE(trimmed.is_error()) << trimmed.error_text();
  // Only the accepted call may add an event; the two refused ones add none.
  EXPECT_EQ(app.events().size(), events_before + 1);
  EXPECT_NE(*read("recent_items.json"), before);
  // The long entry names nothing on disk and goes at the next read; the five stay.
  EXPECT_EQ(call("get_recent_items", Json::object()).value().size(), 5u);
}

TEST_F(StoreWrites, TextOverTheReadLimitIsNotWritten) {
  write("recent_items.json", "[]");
  const std::string over(kMaxStoreFileBytes + 1, ' ');
  EXPECT_EQ(write_file_atomically(file("recent_items.json"), over).error(),
            "存储文件过大: 4194305 字节, 上限为 4194304 字节");
  EXPECT_EQ(*read("recent_items.json"), "[]");
  // Exactly the cap is allowed. The content is only blanks, so this function checks the size and
  // not whether the text is JSON.
  EXPECT_TRUE(write_file_atomically(file("recent_items.json"), std::string(kMaxStoreFileBytes, ' ')));
  EXPECT_EQ(read("recent_items.json")->size(), kMaxStoreFileBytes);
  // Nothing is left beside the file.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(data)) ++entries;
  EXPECT_EQ(entries, 1u);
}

// Gives the id of a process that has certainly ended.
pid_t finished_process() {
  pid_t child = ::fork();
  // _exit skips the exit handlers and stream buffers copied from the test process, which would
  // otherwise run or be flushed twice.
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Waiting first matters: until it is reaped, an ended child keeps its id and would still look
  // alive.
  return child;
}

// A name is matched as a dot, the store's file name, ".tmp-", a process id and a number. Only
// regular files whose process has ended are removed, so the folder and the link stay despite their
// matching names.
TEST_F(StoreLimits, StaleTemporariesOfEndedProcessesAreRemoved) {
  const std::string dead = std::to_string(finished_process());
  const std::string self = std::to_string(::getpid());
  write(".settings.json.tmp-" + dead + "-0", "{");
  write(".recent_items.json.tmp-" + dead + "-3", "[");
  write(".settings.json.tmp-" + self + "-1", "{");  // this process may be writing it
  write(".settings.json.tmp-1-0", "{");             // pid 1 is alive
  write("settings.json.tmp-" + dead + "-0", "{");   // not one of ours
  write(".settings.json.tmp-x-0", "{");
  fs::create_directory(file(".sub.tmp-" + dead + "-0"));
  fs::create_symlink(file("settings.json"), file(".link.tmp-" + dead + "-0"));

  EXPECT_EQ(remove_stale_temporaries(), 2);
  EXPECT_FALSE(fs::exists(file(".settings.json.tmp-" + dead + "-0")));
  EXPECT_FALSE(fs::exists(file(".recent_items.json.tmp-" + dead + "-3")));
  // The list needs one element type throughout, hence the plain literals wrapped in std::string.
  for (const std::string& kept :
       {".settings.json.tmp-" + self + "-1", std::string(".settings.json.tmp-1-0"), "settings.json.tmp-" + dead + "-0",
        std::string(".settings.json.tmp-x-0"), ".sub.tmp-" + dead + "-0"})
    EXPECT_TRUE(fs::exists(file(kept))) << kept;
  // The link's target does not exist, so fs::exists, which follows links, would answer false even
  // with the link in place.
  EXPECT_TRUE(fs::is_symlink(file(".link.tmp-" + dead + "-0")));
}

}  // namespace
