#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "stores/bookmarks.h"
#include "stores/recent_items_store.h"
#include "stores/settings_store.h"
#include "stores/store_files.h"
#include "stores/temp_data_home.h"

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

  auto photo = make_file("a.jpg");
  const std::string recent = R"([{"path":")" + photo + R"(","isDirectory":false,"timestamp":1}])";
  write("recent_items.json", recent);
  ASSERT_EQ(read_recent_items().size(), 1u);
  write("recent_items.json", padded(recent));
  EXPECT_TRUE(read_recent_items().empty());
}

TEST_F(StoreLimits, ReadWholeFileKeepsToItsLimit) {
  write("x", std::string(100, 'a'));
  EXPECT_EQ(read_whole_file(file("x"), 100), std::string(100, 'a'));
  EXPECT_EQ(read_whole_file(file("x"), 99), std::nullopt);
}

std::string activation_line(const std::string& path) {
  ::testing::internal::CaptureStderr();
  activate_bookmark_for_path(path);
  return ::testing::internal::GetCapturedStderr();
}

TEST_F(StoreLimits, BookmarksFollowTheFileAsItChanges) {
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

pid_t finished_process() {
  pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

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
  for (const std::string kept : {".settings.json.tmp-" + self + "-1", std::string(".settings.json.tmp-1-0"),
                                 "settings.json.tmp-" + dead + "-0", std::string(".settings.json.tmp-x-0"),
                                 ".sub.tmp-" + dead + "-0"})
    EXPECT_TRUE(fs::exists(file(kept))) << kept;
  EXPECT_TRUE(fs::is_symlink(file(".link.tmp-" + dead + "-0")));
}

}  // namespace
