/*
 * Checks the list of recent items from trimming path text up to the commands the page calls. A
 * change loads the stored list, alters it and writes the whole file again. load_recent_items gives
 * the list as stored, while read_recent_items also removes duplicates, sorts by time and drops
 * vanished paths, and writes back only when something vanished. The store tests run in a temporary
 * data folder, and the command tests add a fake app whose recorded events show what was announced.
 */
#include <gtest/gtest.h>

#include <thread>

#include "stores/path_text.h"
#include "stores/recent_items_store.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;

namespace {

using RecentItems = pelura::testing::TempDataHome;

// Keeps the order and leaves out the timestamps, which come from the clock and cannot be compared
// with fixed values.
std::vector<std::string> paths_of(const std::vector<RecentItem>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.path);
  return out;
}

// Text made of slashes alone keeps one, so `///` becomes the root and not an empty path, while
// empty text stays empty. A backslash is an ordinary character: `/pics\/` loses just its last
// slash.
TEST(PathText, TrimsTrailingSlashesOnly) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/pics", "/pics"},   {"/pics/", "/pics"},     {"/pics///", "/pics"},   {"/", "/"}, {"///", "/"}, {"", ""},
      {"pics\\", "pics\\"}, {"/pics\\/", "/pics\\"}, {"rel/dir/", "rel/dir"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_trailing_slashes(c.in), c.out) << c.in;
}

// The layout is fixed to the byte: two-space indentation, keys in the order path, isDirectory,
// timestamp, and no newline at the end. Quotes and backslashes are escaped, and other scripts are
// written as plain UTF-8.
TEST(RecentItemsFile, TextIsExact) {
  EXPECT_EQ(serialize_recent_items_pretty({}), "[]");
  EXPECT_EQ(serialize_recent_items_pretty({{"/a \"b\"\\c", true, 5}, {"/照片", false, 1700000000}}),
            "[\n"
            "  {\n"
            "    \"path\": \"/a \\\"b\\\"\\\\c\",\n"
            "    \"isDirectory\": true,\n"
            "    \"timestamp\": 5\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/照片\",\n"
            "    \"isDirectory\": false,\n"
            "    \"timestamp\": 1700000000\n"
            "  }\n"
            "]");
}

// An entry may be an object with its keys in any order or an array by position. `is_directory` is
// accepted in place of `isDirectory`, but both together count as a repeated key. The timestamp
// must be a whole number of zero or more, so -1 and 1.0 are refused, and one bad entry or text
// after the list refuses everything.
TEST(RecentItemsFile, ReaderRules) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {R"([{"timestamp":1,"isDirectory":true,"path":"/a","other":[{}]}])", true},
      {R"([{"path":"/a","is_directory":true,"timestamp":1}])", true},
      {R"([["/a",true,1]])", true},
      {"[]", true},
      {R"([{"path":"/a","isDirectory":true}])", false},  // no timestamp
      {R"([{"path":"/a","isDirectory":true,"is_directory":true,"timestamp":1}])", false},
      {R"([{"path":"/a","path":"/b","isDirectory":true,"timestamp":1}])", false},
      {R"([{"path":"/a","isDirectory":true,"timestamp":-1}])", false},
      {R"([{"path":"/a","isDirectory":true,"timestamp":1.0}])", false},
      {R"([["/a",true]])", false},
      {R"({"path":"/a","isDirectory":true,"timestamp":1})", false},  // not a list
      {R"([{"path":"/a","isDirectory":true,"timestamp":1}] [])", false},
  };
  for (const auto& c : cases) EXPECT_EQ(bool(read_recent_items_text(c.text)), c.ok) << c.text;
  auto read = read_recent_items_text(R"([{"path":"/a","is_directory":true,"timestamp":1}])");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (std::vector<RecentItem>{{"/a", true, 1}}));
}

TEST_F(RecentItems, InsertTrimsAndMovesToTheFront) {
  auto pics = make_file("pics/a.jpg");
  auto folder = root / "files" / "pics";
  ASSERT_TRUE(insert_recent_item(pics, false));
  ASSERT_TRUE(insert_recent_item(folder.string() + "//", true));
  // Both folder inserts give the same path once trimmed, so this one replaces the entry made just
  // before and the list holds two items, not three.
  ASSERT_TRUE(insert_recent_item(folder.string(), true));
  auto stored = load_recent_items();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].path, folder.string());
  EXPECT_TRUE(stored[0].is_directory);
  EXPECT_EQ(stored[1].path, pics);
  // Not strictly greater, because the inserts may fall on the same clock value.
  EXPECT_GE(stored[0].timestamp, stored[1].timestamp);
  // A lower bound that a real time since 1970 passes and a zero or a simple counter would not.
  EXPECT_GT(stored[0].timestamp, 1600000000u);

  // Inserting a known path again moves it to the front and adds nothing.
  ASSERT_TRUE(insert_recent_item(pics, false));
  EXPECT_EQ(paths_of(load_recent_items()), (std::vector<std::string>{pics, folder.string()}));
}

// `/pics\` and `/pics` stay separate entries because trimming removes slashes only, and `///` is
// stored as `/`. The newest insert stands first.
TEST_F(RecentItems, BackslashIsPartOfTheNameAndRootStaysRoot) {
  ASSERT_TRUE(insert_recent_item("/pics\\", true));
  ASSERT_TRUE(insert_recent_item("/pics", true));
  ASSERT_TRUE(insert_recent_item("///", true));
  EXPECT_EQ(paths_of(load_recent_items()), (std::vector<std::string>{"/", "/pics", "/pics\\"}));
}

TEST_F(RecentItems, InsertKeepsTwentyDroppingTheLast) {
  // Leaves `/p19` at the front and `/p0` at the back, exactly at the limit. The next insert
  // therefore pushes `/p0` out, and `/p1` becomes the last.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(insert_recent_item("/p" + std::to_string(i), false));
  ASSERT_EQ(load_recent_items().size(), 20u);
  ASSERT_TRUE(insert_recent_item("/new", false));
  auto stored = paths_of(load_recent_items());
  ASSERT_EQ(stored.size(), 20u);
  EXPECT_EQ(stored.front(), "/new");
  EXPECT_EQ(stored.back(), "/p1");  // /p0, the last in list order, went
}

TEST_F(RecentItems, InsertOverAFileWithoutTimestampsLeavesOnlyTheNewEntry) {
  // The missing timestamp makes the reader refuse the whole file, so the insert starts from an
  // empty list: it succeeds, and `/a` is lost.
  write("recent_items.json", R"([{"path":"/a","isDirectory":true}])");
  ASSERT_TRUE(insert_recent_item("/b", false));
  EXPECT_EQ(paths_of(load_recent_items()), (std::vector<std::string>{"/b"}));
}

TEST_F(RecentItems, PathThatIsNotUtf8IsRefusedAndNothingIsWritten) {
  ASSERT_TRUE(insert_recent_item("/good", false));
  // The raw text is kept for comparison, so even a rewrite with the same entries but a different
  // layout would be noticed.
  const auto before = read("recent_items.json");
  // The byte 0xFF cannot occur in UTF-8, and such a path could not be written to the JSON file as
  // it is.
  auto failed = insert_recent_item("/bad\xFF", false);
  EXPECT_EQ(failed.error(), std::string("路径不是有效的 UTF-8 文本"));
  EXPECT_EQ(read("recent_items.json"), before);
  EXPECT_EQ(paths_of(load_recent_items()), (std::vector<std::string>{"/good"}));
}

// Unlike insert, delete does not trim: `/pics//` matches neither `/pics` nor `/pics/`, and
// deleting `/pics/` leaves `/pics` in place. This way an entry stored with a trailing slash can
// still be removed.
TEST_F(RecentItems, DeleteMatchesExactlyAndAlwaysRewrites) {
  write("recent_items.json", R"([{"path":"/pics","is_directory":true,"timestamp":2},["/pics/",true,1]])");
  ASSERT_TRUE(delete_recent_item("/pics//"));
  EXPECT_EQ(read("recent_items.json"),
            "[\n"
            "  {\n"
            "    \"path\": \"/pics\",\n"
            "    \"isDirectory\": true,\n"
            "    \"timestamp\": 2\n"
            "  },\n"
            "  {\n"
            "    \"path\": \"/pics/\",\n"
            "    \"isDirectory\": true,\n"
            "    \"timestamp\": 1\n"
            "  }\n"
            "]")
      << "nothing matched, yet the file is rewritten (with camelCase keys)";
  ASSERT_TRUE(delete_recent_item("/pics/"));
  EXPECT_EQ(load_recent_items(), (std::vector<RecentItem>{{"/pics", true, 2}}));
}

// Both write the file even when there was none, so afterwards it exists and holds `[]`.
TEST_F(RecentItems, DeleteAndResetCreateAnEmptyList) {
  ASSERT_TRUE(delete_recent_item("/nothing"));
  EXPECT_EQ(read("recent_items.json"), "[]");
  write("recent_items.json", R"([["/a",true,1]])");
  ASSERT_TRUE(reset_recent_items());
  EXPECT_EQ(read("recent_items.json"), "[]");
}

TEST_F(RecentItems, ReadDedupesSortsAndKeepsTheFileWhenNothingVanished) {
  auto a = make_file("a");
  auto b = make_file("b");
  auto c = make_file("c");
  // 25 entries, duplicates of `a` among them, out of order, all existing.
  std::vector<RecentItem> stored = {{a, false, 5}, {b, false, 9}, {a + "/", false, 50}, {c, false, 9}};
  for (int i = 0; i < 21; ++i) stored.push_back({make_file("n" + std::to_string(i)), false, 1});
  const std::string text = serialize_recent_items_pretty(stored);
  write("recent_items.json", text);

  auto items = read_recent_items();
  // 4 + 21 entries are stored, and the one duplicate leaves 24. The limit of twenty belongs to
  // insert.
  ASSERT_EQ(items.size(), 24u) << "one duplicate dropped, no cap on reading";
  EXPECT_EQ(items[0], (RecentItem{b, false, 9}));
  EXPECT_EQ(items[1], (RecentItem{c, false, 9})) << "equal timestamps keep their stored order";
  EXPECT_EQ(items[2], (RecentItem{a, false, 5})) << "the first occurrence wins";
  // The `n` files share timestamp 1, so they follow in the order they were stored.
  EXPECT_EQ(items[3].path, root / "files" / "n0");
  EXPECT_EQ(read("recent_items.json"), text) << "not rewritten";

  // The file still holds all 25 entries here, and a single insert cuts it down to twenty.
  ASSERT_TRUE(insert_recent_item(a, false));
  EXPECT_EQ(load_recent_items().size(), 20u);
}

TEST_F(RecentItems, ReadDropsVanishedEntriesAndRewrites) {
  auto keep = make_file("keep");
  auto gone = make_file("gone");
  write("recent_items.json", serialize_recent_items_pretty(
                                 {{gone, false, 3}, {keep, false, 1}, {keep + "/", true, 2}, {"/no/such", true, 9}}));
  std::filesystem::remove(gone);
  // Just one entry survives: `gone` and `/no/such` do not exist, and `keep` with a slash repeats
  // the first `keep` once trimmed, so its timestamp 2 and its directory flag are dropped with it.
  auto expected = std::vector<RecentItem>{{keep, false, 1}};
  EXPECT_EQ(read_recent_items(), expected);
  EXPECT_EQ(read("recent_items.json"),
            "[\n"
            "  {\n"
            "    \"path\": \"" +
                keep +
                "\",\n"
                "    \"isDirectory\": false,\n"
                "    \"timestamp\": 1\n"
                "  }\n"
                "]");
}

TEST_F(RecentItems, BadFileReadsAsEmptyAndStaysUntouched) {
  // Cut off in the middle of an entry. Reading treats it as an empty list but must not write that
  // back over the file.
  write("recent_items.json", "[{\"path\":\"/a\"");
  EXPECT_TRUE(read_recent_items().empty());
  EXPECT_EQ(read("recent_items.json"), "[{\"path\":\"/a\"");
}

// Ten threads with two distinct paths each make 20, which just fits the limit, so a lower count
// can only mean a lost insert. Loading, changing and writing must happen as one step, or two
// threads would start from the same list and one would overwrite the other.
TEST_F(RecentItems, ConcurrentInsertsLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 10; ++t)
    threads.emplace_back([t] {
      for (int k = 0; k < 2; ++k) (void)insert_recent_item("/t" + std::to_string(t) + "-" + std::to_string(k), false);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(load_recent_items().size(), 20u);
}

// Changes report the missing folder as an error, while reading answers with an empty list. None of
// the attempts creates the folder.
TEST_F(RecentItems, NoDataFolderFailsEveryChange) {
  forget_data_folder();
  EXPECT_EQ(insert_recent_item("/a", false).error(), "找不到应用数据目录");
  EXPECT_EQ(delete_recent_item("/a").error(), "找不到应用数据目录");
  EXPECT_EQ(reset_recent_items().error(), "找不到应用数据目录");
  EXPECT_TRUE(read_recent_items().empty());
  EXPECT_FALSE(std::filesystem::exists(data));
}

struct RecentCommands : pelura::testing::TempDataHome {
  FakeApp app;
  AppState state;
  // Counts the events and also checks each one: the name is fixed, the target is empty and the
  // payload is null. Any other event fails the test that asks for the count.
  std::size_t announcements() {
    std::size_t n = 0;
    for (const auto& e : app.events()) {
      EXPECT_EQ(e.event, "recent-items-changed");
      EXPECT_EQ(e.target, "");
      EXPECT_TRUE(e.payload.is_null());
      ++n;
    }
    return n;
  }
};

TEST_F(RecentCommands, AddStoresTheItemAndAnnouncesIt) {
  auto a = make_file("a.jpg");
  // `extra` is not an argument of the command and is ignored, not refused.
  auto r = call(app, state, "add_recent_item", {{"path", a}, {"isDirectory", false}, {"extra", 1}});
  ASSERT_FALSE(r.is_error()) << r.error_text();
  EXPECT_TRUE(r.value().is_null());
  EXPECT_EQ(announcements(), 1u);

  auto list = call(app, state, "get_recent_items", Json::object()).value();
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(list[0]["timestamp"].is_number_unsigned());
  // Comparing the text also fixes the order of the keys. The timestamp is taken from the answer
  // itself because its value depends on the clock, and the line above has already checked its
  // type.
  EXPECT_EQ(list[0].dump(),
            R"({"path":")" + a + R"(","isDirectory":false,"timestamp":)" + list[0]["timestamp"].dump() + "}");
}

TEST_F(RecentCommands, RemoveAndClearAnnounceAfterTheChange) {
  auto a = make_file("a.jpg");
  auto b = make_file("b.jpg");
  call(app, state, "add_recent_item", {{"path", a}, {"isDirectory", false}});
  call(app, state, "add_recent_item", {{"path", b}, {"isDirectory", false}});
  ASSERT_FALSE(call(app, state, "remove_recent_item", {{"path", a}}).is_error());
  EXPECT_EQ(paths_of(read_recent_items()), (std::vector<std::string>{b}));
  ASSERT_FALSE(call(app, state, "clear_recent_items", Json::object()).is_error());
  EXPECT_TRUE(read_recent_items().empty());
  EXPECT_EQ(read("recent_items.json"), "[]");
  // Two adds, one remove and one clear make four. The reads in between announce nothing.
  EXPECT_EQ(announcements(), 4u);
}

TEST_F(RecentCommands, FailuresChangeNothingAndAnnounceNothing) {
  // The arguments are checked before the store is touched, so a missing key leaves no file behind.
  EXPECT_EQ(call(app, state, "add_recent_item", {{"path", "/a"}}).error_text(),
            "invalid args `isDirectory` for command `add_recent_item`: command add_recent_item missing required key "
            "isDirectory");
  EXPECT_FALSE(std::filesystem::exists(file("recent_items.json")));

  forget_data_folder();
  // The store's own error text is passed on unchanged as the command's answer.
  EXPECT_EQ(call(app, state, "add_recent_item", {{"path", "/a"}, {"isDirectory", true}}).error_text(),
            "找不到应用数据目录");
  EXPECT_EQ(call(app, state, "remove_recent_item", {{"path", "/a"}}).error_text(), "找不到应用数据目录");
  EXPECT_EQ(call(app, state, "clear_recent_items", Json::object()).error_text(), "找不到应用数据目录");
  // Covers all four failed calls, the one with the missing argument included: an event is sent
  // only after a change that succeeded.
  EXPECT_TRUE(app.events().empty());
}

}  // namespace
