/*
 * Checks bookmarks from their stored text to the file commands that use them, and the lock that
 * guards a store. The text is read as a whole, a path is matched against the entries, and a hit
 * shows as one line on stderr while activation still returns false. The fixture seeds a data
 * folder with one bookmark for `pics`, and its tests capture stderr to see whether and how often
 * the lookup ran. The lock tests stand apart and need no files.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "stores/bookmarks.h"
#include "stores/store_lock.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Empty text is valid and gives no bytes, which differs from a refusal. `AQ==` carries 12 bits:
// eight make the byte 1 and the other four must be zero. In `AR==` the last of them is set, so the
// text is refused instead of being read as the same byte.
TEST(Base64, StrictStandardPadded) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"", Bytes{}},
      {"AQID", Bytes{1, 2, 3}},
      {"AQI=", Bytes{1, 2}},
      {"AQ==", Bytes{1}},
      {"+/+/", Bytes{0xFB, 0xFF, 0xBF}},
      {"AQI", std::nullopt},  // padding missing
      {"AQ=", std::nullopt},
      {"AQ===", std::nullopt},  // padding extra
      {"AQ==AQ==", std::nullopt},
      {"A===", std::nullopt},
      {"AQ=I", std::nullopt},
      {"AQ I", std::nullopt},  // whitespace
      {"AQ-_", std::nullopt},  // the URL alphabet
      {"AR==", std::nullopt},  // spare bits set
      {"AQJ=", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

// Trailing slashes are cut from the path asked for, then an exact match is tried, then the parent
// folder if the last name has an extension. `/pics/a.jpg` thus finds `/pics`, while
// `/pics/sub/a.jpg` tries just `/pics/sub`. A leading dot makes no extension, but a trailing one
// does.
TEST(BookmarkLookup, ExactThenTheFolderOfANameWithAnExtension) {
  // The single byte of each bookmark tells which entry was hit.
  std::vector<BookmarkEntry> entries = {{"/pics", {1}, 0}, {"/stored/", {2}, 0}, {"/", {3}, 0}};
  struct Case {
    const char* path;
    std::optional<Bytes> found;
  } cases[] = {
      {"/pics", Bytes{1}},
      {"/pics//", Bytes{1}},  // only the looked-up path is trimmed
      {"/pics/a.jpg", Bytes{1}},
      {"/pics/holiday.old", Bytes{1}},  // a folder with a dot counts
      {"/pics/name.", Bytes{1}},
      {"/pics/sub", std::nullopt},  // no extension: no fall-back
      {"/pics/.hidden", std::nullopt},
      {"/pics/..", std::nullopt},
      {"/pics/sub/a.jpg", std::nullopt},  // only the direct folder
      {"/stored", std::nullopt},          // a stored trailing slash never matches
      {"/stored/a.jpg", std::nullopt},
      {"/a.jpg", Bytes{3}},        // the folder of a top-level file is "/"
      {"/pics\\a.jpg", Bytes{3}},  // one name in "/", not a file in /pics
  };
  for (const auto& c : cases) EXPECT_EQ(find_bookmark_for_path(entries, c.path), c.found) << c.path;
}

// One bad entry costs its valid neighbours too: the unpadded `AQI` of `/b` also loses `/a`.
// Records may be written as arrays by position, so `[[["/a","AQ==",1]]]` is a store holding a list
// with one entry. Unknown keys are skipped, a repeated key is refused, and an empty bookmark is
// accepted.
TEST(BookmarksFile, AnyFaultEmptiesTheWholeStore) {
  struct Case {
    const char* text;
    std::size_t entries;  // 0 also for a refused text
    bool ok;
  } cases[] = {
      {R"({"entries":[{"path":"/a","bookmark":"AQID","timestamp":1},{"timestamp":2,"bookmark":"","path":"/b","x":0}]})",
       2, true},
      {R"([[["/a","AQ==",1]]])", 1, true},
      {R"({"entries":[]})", 0, true},
      {R"({"entries":[{"path":"/a","bookmark":"AQID","timestamp":1},{"path":"/b","bookmark":"AQI","timestamp":2}]})", 0,
       false},
      {R"({"entries":[{"path":"/a","bookmark":"AQID"}]})", 0, false},
      {R"({"entries":[],"entries":[]})", 0, false},
      {R"({})", 0, false},
      {R"([])", 0, false},
      {R"({"entries":{}})", 0, false},
  };
  for (const auto& c : cases) {
    auto read = read_bookmarks_text(c.text);
    // Tells a valid empty store from a refused text, as both have 0 in the `entries` column.
    EXPECT_EQ(bool(read), c.ok) << c.text;
    if (read) {
      EXPECT_EQ(read->size(), c.entries) << c.text;
    }
  }
}

struct Bookmarks : pelura::testing::TempDataHome {
  FakeApp app;
  AppState state;
  std::string pics;
  void SetUp() override {
    // Has to come first, because `pics` is derived from the base's `root`.
    TempDataHome::SetUp();
    pics = (root / "files" / "pics").string();
    write("bookmarks.json", R"({"entries":[{"path":")" + pics + R"(","bookmark":"AQID","timestamp":1}]})");
  }
  // Returns what one activation writes to stderr. The return value is false for a hit as well as a
  // miss, so the text is what tells them apart.
  std::string activation_line(const std::string& path) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(activate_bookmark_for_path(path));
    return ::testing::internal::GetCapturedStderr();
  }
};

TEST_F(Bookmarks, HitWritesOneLineWithThePathAsGiven) {
  EXPECT_EQ(activation_line(pics), "Bookmark activation failed for " + pics + ", attempting refresh\n");
  EXPECT_EQ(activation_line(pics + "/"), "Bookmark activation failed for " + pics + "/, attempting refresh\n");
  EXPECT_EQ(activation_line(pics + "/a.jpg"),
            "Bookmark activation failed for " + pics + "/a.jpg, attempting refresh\n");
  // `sub` has no extension, so the lookup does not fall back to `pics`.
  EXPECT_EQ(activation_line(pics + "/sub"), "");
}

TEST_F(Bookmarks, NoFileOrABadFileWritesNothingAndCreatesNothing) {
  // The bookmark lacks its padding, which makes the whole file unreadable and leaves no entry to
  // hit.
  write("bookmarks.json", R"({"entries":[{"path":")" + pics + R"(","bookmark":"AQI","timestamp":1}]})");
  EXPECT_EQ(activation_line(pics), "");
  std::filesystem::remove(file("bookmarks.json"));
  EXPECT_EQ(activation_line(pics), "");
  EXPECT_FALSE(std::filesystem::exists(file("bookmarks.json")));
}

// Reads the same photo with the bookmark file in place and again after removing it. The bookmark
// may add a line on stderr but must not change the bytes.
TEST_F(Bookmarks, ReadFileBytesAnswersTheSameWithABookmarkedFolder) {
  auto photo = make_file("pics/a.jpg");
  ::testing::internal::CaptureStderr();
  auto with_bookmark = call(app, state, "read_file_bytes", {{"path", photo}});
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Bookmark activation failed for " + photo + ", attempting refresh\n");

  std::filesystem::remove(file("bookmarks.json"));
  ::testing::internal::CaptureStderr();
  auto without = call(app, state, "read_file_bytes", {{"path", photo}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ASSERT_FALSE(with_bookmark.is_error()) << with_bookmark.error_text();
  ASSERT_TRUE(with_bookmark.data() && without.data());
  EXPECT_EQ(*with_bookmark.data(), ByteBuffer({'x'}));
  EXPECT_EQ(*with_bookmark.data(), *without.data());
}

// The lookup happens once per request, in the command, whatever the image
// services do underneath (a decode runs the cache and the conversion).
TEST_F(Bookmarks, EachFileCommandWritesTheLineOnce) {
  auto photo = make_file("pics/a.png");
  const std::string line = "Bookmark activation failed for ";
  struct Case {
    const char* command;
    Json args;
    std::string path;
  };
  const Case cases[] = {
      {"read_file_bytes", {{"path", photo}}, photo},
      {"decode_image_bytes", {{"path", photo}}, photo},
      {"decode_thumbnail_cached", {{"path", photo}, {"maxSize", 64}}, photo},
      {"list_image_files", {{"directory", pics}, {"recursive", true}}, pics},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    // The result is ignored on purpose: the line is due whether or not the command can make an
    // image of the file.
    call(app, state, c.command, c.args);
    std::string err = ::testing::internal::GetCapturedStderr();
    std::size_t count = 0;
    // Counts each occurrence by searching on from one character past the last, so a second lookup
    // deeper in the services would raise the count to 2.
    for (auto at = err.find(line); at != std::string::npos; at = err.find(line, at + 1)) ++count;
    EXPECT_EQ(count, 1u) << c.command << ": " << err;
    EXPECT_NE(err.find(line + c.path + ", attempting refresh\n"), std::string::npos) << c.command;
  }
}

// A guard that is destroyed by an exception marks the mutex as poisoned, since the data behind it
// may be half changed. From then on lock() gives an empty guard.
TEST(StoreLock, ExceptionReleasesAndPoisonsOrdinaryReturnsDoNot) {
  PoisonableMutex lock;
  {
    auto guard = lock.lock();
    ASSERT_TRUE(guard);
  }
  EXPECT_FALSE(lock.poisoned()) << "a section that returns normally leaves no mark";

  try {
    // The guard lives inside the try block, so it is destroyed during unwinding, before the
    // handler runs.
    auto guard = lock.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(lock.poisoned());
  // Released, not deadlocked: taking it again answers at once, without a guard.
  EXPECT_FALSE(lock.lock());
  // Asked twice, to show that the refused attempt did not leave the mutex locked.
  EXPECT_FALSE(lock.lock());
}

TEST(StoreLock, ExceptionAlreadyInFlightDoesNotPoison) {
  // A section entered during unwinding (from a destructor) that ends normally
  // did not fail.
  PoisonableMutex lock;
  struct Cleanup {
    PoisonableMutex& lock;
    // Runs while "elsewhere" is unwinding, so an exception is in flight both when the guard is
    // taken and when it goes. Poisoning has to depend on an exception that began in between, not
    // on whether there is one at all.
    ~Cleanup() { auto guard = lock.lock(); }
  };
  try {
    Cleanup cleanup{lock};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(lock.poisoned());
}

}  // namespace
