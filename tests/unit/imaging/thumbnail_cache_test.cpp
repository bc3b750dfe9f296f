/*
 * Checks the on-disk thumbnail cache, from the hash behind its file names up to the commands that
 * fill, measure, clear and reveal it. The key tests compare the hash with a second implementation
 * and with fixed numbers. The others run commands through a fixture whose opener only records
 * requests, then inspect the cache folder directly. They predict an entry's name from the source's
 * path, the size bound and the modification time on disk, so a source has to be written before its
 * name is computed and the name computed again after its time changes.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <set>

#include "imaging/decode_fixtures.h"
#include "imaging/siphash.h"
#include "imaging/thumbnail_cache.h"
#include "platform/opener.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// SipHash-1-3 written out as the algorithm is described: the message padded
// to a whole number of words, the length in its last byte.
std::uint64_t reference_siphash13(const std::vector<std::uint8_t>& msg) {
  // The shift count must stay between 1 and 63, since a count of 0 would shift right by the full
  // 64 bits, which is undefined.
  auto rotl = [](std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); };
  std::uint64_t v[4] = {0x736f6d6570736575ull, 0x646f72616e646f6dull, 0x6c7967656e657261ull, 0x7465646279746573ull};
  // The comma operators run the steps from left to right, and each step reads what the one before
  // has just written, so their order is part of the result.
  auto sipround = [&] {
    v[0] += v[1], v[1] = rotl(v[1], 13) ^ v[0], v[0] = rotl(v[0], 32);
    v[2] += v[3], v[3] = rotl(v[3], 16) ^ v[2];
    v[0] += v[3], v[3] = rotl(v[3], 21) ^ v[0];
    v[2] += v[1], v[1] = rotl(v[1], 17) ^ v[2], v[2] = rotl(v[2], 32);
  };
  // Zeros are added until one byte is free in the last word. An 8-byte message grows to 15 bytes
  // and the length byte makes it 16; an empty one becomes a single word.
  std::vector<std::uint8_t> padded = msg;
  while (padded.size() % 8 != 7) padded.push_back(0);
  // The cast keeps the length modulo 256, so a message of 256 bytes ends in 0 and one of 299 bytes
  // in 43.
  padded.push_back(std::uint8_t(msg.size()));
  for (std::size_t i = 0; i < padded.size(); i += 8) {
    std::uint64_t m = 0;
    // Goes from the highest byte down, so padded[i] ends up in the lowest eight bits: a
    // little-endian read that does not depend on the host's byte order.
    for (int k = 7; k >= 0; --k) m = (m << 8) | padded[i + k];
    // The word goes into v[3] before the round and into v[0] after it. One round per word here and
    // three at the end are the 1 and 3 in the algorithm's name.
    v[3] ^= m;
    sipround();
    v[0] ^= m;
  }
  v[2] ^= 0xff;
  sipround(), sipround(), sipround();
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

TEST(ThumbnailCacheKey, SipHashAgreesWithTheReferenceForEveryTailLength) {
  std::vector<std::uint8_t> msg;
  // The message grows after the check, so pass n hashes exactly n bytes. Lengths 0 to 299 meet
  // each remainder modulo 8 many times and also pass 255, where the length byte wraps.
  for (int n = 0; n < 300; ++n) {
    EXPECT_EQ(siphash13(msg.data(), msg.size()), reference_siphash13(msg)) << "length " << n;
    msg.push_back(std::uint8_t(n * 37 + 11));
  }
}

TEST(ThumbnailCacheKey, PathSizeAndTimeGiveTheKnownKeysAndNames) {
  const std::string path = "D:\\Pictures\\beach.jpg";
  // The keys become file names, so a change in how path, size and time are fed to the hash would
  // leave stored thumbnails unfound. Fixed numbers catch that; comparing two hash functions
  // cannot.
  struct Case {
    std::uint32_t max;
    std::uint64_t modified;
    std::uint64_t key;
  } cases[] = {
      {280, 1700000000000ull, 10542015407921667683ull},
      {60, 1700000000000ull, 2289695727796849305ull},
      {280, 0, 10448182950594267495ull},
  };
  for (const auto& c : cases) EXPECT_EQ(thumbnail_cache_key(path, c.max, c.modified), c.key) << c.max;
  EXPECT_EQ(thumbnail_cache_file_name(10542015407921667683ull, false), "10542015407921667683.jpg");
  EXPECT_EQ(thumbnail_cache_file_name(7, true), "7.svg");
  // The path is hashed as spelled: a different letter case or separator gives another key, even
  // where Windows would open the same file.
  EXPECT_NE(thumbnail_cache_key("D:\\Pictures\\Beach.jpg", 280, 1700000000000ull), cases[0].key);
  EXPECT_NE(thumbnail_cache_key("D:/Pictures/beach.jpg", 280, 1700000000000ull), cases[0].key);
}

// Stands in for the desktop's opener. A reveal is recorded first and then answered at once, inside
// the call, with whatever failure holds: empty means success, a text means that error.
struct FakeOpener : Opener {
  std::optional<std::string> failure;
  std::vector<std::string> revealed;
  std::optional<std::string> open_url(const std::string&) override { return std::nullopt; }
  std::optional<std::string> open_path(const std::string&) override { return std::nullopt; }
  void reveal(const std::string& path, std::function<void(std::optional<std::string>)> done) override {
    revealed.push_back(path);
    done(failure);
  }
};

class ThumbnailCacheTest : public TempDataHome {
 protected:
  // The base runs first because root is used right after it. The opener is installed before any
  // command runs, so no test reaches a real file manager.
  void SetUp() override {
    TempDataHome::SetUp();
    install_opener(shell);
    sources = root / "pictures";
    fs::create_directories(sources);
  }
  void TearDown() override {
    // Takes the fake out again so that it does not stay installed after its test.
    install_opener(nullptr);
    TempDataHome::TearDown();
  }

  CommandResult run(const std::string& name, const Json& args = Json::object()) { return call(app, state, name, args); }
  CommandResult thumbnail(const fs::path& path, std::uint32_t max) {
    return run("decode_thumbnail_cached", {{"path", path.string()}, {"maxSize", max}});
  }
  // A failure turns into readable text instead of a null dereference, so a failed comparison
  // prints the command's own error.
  static std::string bytes_of(const CommandResult& r) {
    if (r.is_error() || !r.data()) return "error: " + r.error_text();
    return {r.data()->begin(), r.data()->end()};
  }
  fs::path folder() const { return data / "thumbnails"; }
  // Lists subfolders and links as well as files, by name only. The iterator throws if the folder
  // does not exist, so call this after something has created it.
  std::set<std::string> cached_names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder())) names.insert(e.path().filename().string());
    return names;
  }
  // Computes the name the cache should use, from the file's present state. The source must exist,
  // because the result of stat is not checked.
  std::string name_for(const fs::path& source, std::uint32_t max, bool svg = false) const {
    struct stat st {};
    ::stat(source.c_str(), &st);
    // Whole milliseconds since the epoch: 1700000000 s and 123456789 ns give 1700000000123.
    // Negative seconds become 0, as the cast to unsigned would otherwise wrap to a huge number.
    std::uint64_t ms =
        st.st_mtim.tv_sec < 0 ? 0 : std::uint64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return thumbnail_cache_file_name(thumbnail_cache_key(source.string(), max, ms), svg);
  }
  std::string stats_json(const std::string& command) { return run(command).value().dump(); }
  // Compared as dumped text, so the key names, the number format and the path must all match
  // exactly.
  std::string expected_stats(std::uint64_t bytes, std::uint64_t count) const {
    return Json{{"bytes", bytes}, {"count", count}, {"path", folder().string()}}.dump();
  }

  FakeApp app;
  AppState state;
  std::shared_ptr<FakeOpener> shell = std::make_shared<FakeOpener>();
  fs::path sources;
};

TEST_F(ThumbnailCacheTest, AMissIsStoredUnderItsKeyAndAHitIsServedFromDisk) {
  write_frames(sources / "a.png", "PNG", {{400, 200}});
  CommandResult first = thumbnail(sources / "a.png", 100);
  ASSERT_FALSE(first.is_error()) << first.error_text();
  // 400 by 200 bounded to 100 is halved twice, to 100 by 50, and the PNG source comes back as
  // JPEG.
  Described d = describe(*first.data());
  EXPECT_EQ(d.format, "JPEG");
  EXPECT_EQ(d.width, 100u);
  EXPECT_EQ(d.height, 50u);
  const std::string name = name_for(sources / "a.png", 100);
  EXPECT_EQ(cached_names(), std::set<std::string>{name});
  EXPECT_EQ(read_text(folder() / name), bytes_of(first));

  // The stored file is served as it is, without decoding the source again.
  write_bytes(folder() / name, std::string("stored bytes"));
  EXPECT_EQ(bytes_of(thumbnail(sources / "a.png", 100)), "stored bytes");

  // Another size is another file.
  ASSERT_FALSE(thumbnail(sources / "a.png", 60).is_error());
  EXPECT_EQ(cached_names().size(), 2u);
}

TEST_F(ThumbnailCacheTest, ANewModificationTimeMakesANewEntry) {
  write_frames(sources / "a.jpg", "JPEG", {{40, 40}});
  ASSERT_FALSE(thumbnail(sources / "a.jpg", 20).is_error());
  const std::string old_name = name_for(sources / "a.jpg", 20);
  // Marks the old entry with bytes that are no JPEG, so serving it by mistake would show in the
  // format check below.
  write_bytes(folder() / old_name, std::string("old"));
  // Moved by an explicit five seconds; simply rewriting the file could land on the same
  // millisecond and so on the same key.
  fs::last_write_time(sources / "a.jpg", fs::last_write_time(sources / "a.jpg") + std::chrono::seconds(5));
  CommandResult fresh = thumbnail(sources / "a.jpg", 20);
  ASSERT_FALSE(fresh.is_error()) << fresh.error_text();
  EXPECT_EQ(describe(*fresh.data()).format, "JPEG");
  // The earlier entry stays beside the new one: a changed source adds a file and does not remove
  // the one it replaces.
  EXPECT_EQ(cached_names(), (std::set<std::string>{old_name, name_for(sources / "a.jpg", 20)}));
}

TEST_F(ThumbnailCacheTest, ATimeBeforeTheEpochIsHashedAsZero) {
  write_frames(sources / "old.png", "PNG", {{10, 10}});
  // Access time and modification time, in that order, both one day before the epoch. Only the
  // second matters to the key.
  struct timespec times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (sources / "old.png").c_str(), times, 0), 0);
  ASSERT_FALSE(thumbnail(sources / "old.png", 60).is_error());
  // The time is given as a literal 0 rather than through name_for, so the expectation does not
  // lean on the fixture's own clamping.
  const std::string name = thumbnail_cache_file_name(thumbnail_cache_key((sources / "old.png").string(), 60, 0), false);
  EXPECT_EQ(cached_names(), std::set<std::string>{name});
}

TEST_F(ThumbnailCacheTest, SvgSourcesAreStoredAsTheyAre) {
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)";
  write_bytes(sources / "icon.svg", svg);
  EXPECT_EQ(bytes_of(thumbnail(sources / "icon.svg", 60)), svg);
  // The last argument selects the .svg ending; the key itself takes no account of it.
  const std::string name = name_for(sources / "icon.svg", 60, true);
  EXPECT_EQ(name.substr(name.size() - 4), ".svg");
  EXPECT_EQ(read_text(folder() / name), svg);
}

TEST_F(ThumbnailCacheTest, ErrorTexts) {
  write_bytes(sources / "README", std::string("x"));
  write_bytes(sources / "notes.txt", std::string("x"));
  write_bytes(sources / "broken.jpg", std::string("not a jpeg"));
  // A missing source keeps the system's error text, while a file that exists but cannot be decoded
  // gets the general thumbnail message.
  struct Case {
    fs::path path;
    std::string text;
  } cases[] = {
      {sources / "README", "无法识别文件扩展名"},
      {sources / "notes.txt", "不支持的文件格式"},
      {sources / "gone.png", "No such file or directory (os error 2)"},
      {sources / "broken.jpg", "无法创建缩略图"},
  };
  for (const auto& c : cases) EXPECT_EQ(thumbnail(c.path, 60).error_text(), c.text) << c.path;
  // A failed thumbnail leaves nothing behind.
  EXPECT_TRUE(cached_names().empty());

  EXPECT_EQ(run("decode_thumbnail_cached", {{"path", "a.png"}}).error_text(),
            "invalid args `maxSize` for command `decode_thumbnail_cached`: command decode_thumbnail_cached missing "
            "required key maxSize");
}

TEST_F(ThumbnailCacheTest, AMissingSourceFailsEvenWithACachedThumbnail) {
  write_frames(sources / "a.png", "PNG", {{10, 10}});
  ASSERT_FALSE(thumbnail(sources / "a.png", 60).is_error());
  // The entry is still on disk, but the key needs the source's modification time, so the request
  // has to fail before a hit is possible.
  fs::remove(sources / "a.png");
  EXPECT_EQ(thumbnail(sources / "a.png", 60).error_text(), "No such file or directory (os error 2)");
}

TEST_F(ThumbnailCacheTest, WithoutADataFolderEveryCommandFails) {
  write_frames(sources / "a.png", "PNG", {{10, 10}});
  forget_data_folder();
  for (const char* command : {"get_thumbnail_cache_stats", "clear_thumbnail_cache"}) {
    CommandResult r = run(command);
    EXPECT_TRUE(r.is_error()) << command;
    EXPECT_FALSE(r.error_text().empty());
  }
  EXPECT_TRUE(thumbnail(sources / "a.png", 60).is_error());
}

TEST_F(ThumbnailCacheTest, StatsCountRegularFilesAndClearingLeavesTheRest) {
  // Stats create the folder; clearing does not.
  EXPECT_EQ(stats_json("clear_thumbnail_cache"), expected_stats(0, 0));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_EQ(stats_json("get_thumbnail_cache_stats"), expected_stats(0, 0));
  EXPECT_TRUE(fs::is_directory(folder()));

  write_frames(sources / "a.png", "PNG", {{10, 10}});
  CommandResult made = thumbnail(sources / "a.png", 60);
  ASSERT_FALSE(made.is_error());
  // From here the folder holds a mix: two regular files that count, then a nested file, a link to
  // a file and a link to a folder that do not.
  write_bytes(folder() / "1.jpg", std::string(100, 'x'));
  fs::create_directory(folder() / "sub");
  write_bytes(folder() / "sub" / "2.jpg", std::string(50, 'y'));
  write_bytes(root / "outside.jpg", std::string(70, 'z'));
  fs::create_symlink(root / "outside.jpg", folder() / "link.jpg");
  fs::create_directory_symlink(folder() / "sub", folder() / "sublink");

  // Only the thumbnail and the 100 bytes of 1.jpg are added up. The 50 bytes in sub and the 70
  // behind link.jpg would show in the sum if folders were entered or links followed.
  EXPECT_EQ(stats_json("get_thumbnail_cache_stats"), expected_stats(100 + made.data()->size(), 2));
  EXPECT_EQ(stats_json("clear_thumbnail_cache"), expected_stats(0, 0));
  EXPECT_EQ(cached_names(), (std::set<std::string>{"sub", "link.jpg", "sublink"}));
  EXPECT_TRUE(fs::exists(folder() / "sub" / "2.jpg"));
  EXPECT_TRUE(fs::exists(root / "outside.jpg"));

  // A cleared thumbnail is made again.
  ASSERT_FALSE(thumbnail(sources / "a.png", 60).is_error());
  EXPECT_TRUE(cached_names().count(name_for(sources / "a.png", 60)));
}

TEST_F(ThumbnailCacheTest, RevealCreatesAMissingFolderAndAsksTheOpener) {
  // Success answers null, and the folder did not exist before this call.
  EXPECT_TRUE(run("reveal_in_thumbnail_cache", {{"path", folder().string()}}).value().is_null());
  EXPECT_TRUE(fs::is_directory(folder()));
  EXPECT_EQ(shell->revealed, std::vector<std::string>{folder().string()});

  shell->failure = "no file manager";
  EXPECT_EQ(run("reveal_in_thumbnail_cache", {{"path", folder().string()}}).error_text(), "操作失败: no file manager");

  // The data folder is a plain file: the cache folder cannot be made.
  fs::remove_all(data);
  // With a plain file where the data folder was, creating anything beneath it fails with the
  // system's "Not a directory".
  write_bytes(data, std::string("x"));
  EXPECT_EQ(run("reveal_in_thumbnail_cache", {{"path", folder().string()}}).error_text(),
            "创建目录失败: Not a directory (os error 20)");
  // One success and one reported failure; the third call stopped at creating the folder and did
  // not reach the opener.
  EXPECT_EQ(shell->revealed.size(), 2u);
}

// Only the cache folder is acted on: any other path, relative or absolute,
// is refused and nothing is created.
TEST_F(ThumbnailCacheTest, RevealActsOnlyOnTheCacheFolder) {
  // The list includes the cache folder with a trailing slash, which names the same place and is
  // still refused: the spelling has to match, not just the folder meant. The empty path is refused
  // too.
  const fs::path elsewhere = root / "new" / "thumbnails";
  for (const std::string& path : {elsewhere.string(), std::string("relative/folder"), (folder() / "..").string(),
                                  folder().string() + "/", std::string()}) {
    EXPECT_EQ(run("reveal_in_thumbnail_cache", {{"path", path}}).error_text(), "操作失败: 该路径不是缩略图缓存目录")
        << path;
  }
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_FALSE(fs::exists("relative"));
  EXPECT_FALSE(fs::exists(folder()));
  EXPECT_TRUE(shell->revealed.empty());
}

// A cache folder that is a symbolic link is never followed: the folder it
// points to keeps its files, nothing is written into it, statistics and
// clearing answer the system's error, thumbnails are still served.
TEST_F(ThumbnailCacheTest, ALinkedCacheFolderIsNeverFollowed) {
  const fs::path precious = root / "precious";
  fs::create_directories(precious);
  write_bytes(precious / "1.jpg", std::string(10, 'p'));
  write_bytes(precious / "2.svg", std::string(10, 'q'));
  fs::create_directories(data);
  // The link is in place before the first command, so each of them meets it where the real folder
  // would be.
  fs::create_directory_symlink(precious, folder());
  write_frames(sources / "a.png", "PNG", {{10, 10}});

  // Linux's text for ELOOP, which here reports a link that was refused and not a cycle of links.
  const std::string loop = "Too many levels of symbolic links (os error 40)";
  EXPECT_EQ(run("clear_thumbnail_cache").error_text(), loop);
  EXPECT_EQ(run("get_thumbnail_cache_stats").error_text(), loop);
  CommandResult made = thumbnail(sources / "a.png", 60);
  ASSERT_FALSE(made.is_error()) << made.error_text();
  EXPECT_GT(made.data()->size(), 0u);
  std::set<std::string> left;
  for (const auto& e : fs::directory_iterator(precious)) left.insert(e.path().filename().string());
  // The new thumbnail was returned but not stored, since a third name would appear here if it had
  // been written through the link.
  EXPECT_EQ(left, (std::set<std::string>{"1.jpg", "2.svg"}));
}

// Entries that are links are neither served nor followed when written: a
// planted link under a thumbnail's name is replaced, its target untouched.
TEST_F(ThumbnailCacheTest, LinkedEntriesAreReplacedNotFollowed) {
  write_frames(sources / "a.png", "PNG", {{10, 10}});
  fs::create_directories(folder());
  const fs::path target = root / "target.jpg";
  write_bytes(target, std::string("not a thumbnail"));
  const std::string name = name_for(sources / "a.png", 60);
  // Planted under the exact name the next request looks up, so following the link would return the
  // target's text as a hit.
  fs::create_symlink(target, folder() / name);

  CommandResult made = thumbnail(sources / "a.png", 60);
  ASSERT_FALSE(made.is_error()) << made.error_text();
  EXPECT_NE(bytes_of(made), "not a thumbnail");
  EXPECT_EQ(read_text(target), "not a thumbnail");
  // The link itself has become a regular file holding the bytes just returned, which the next
  // request can serve.
  EXPECT_FALSE(fs::is_symlink(folder() / name));
  EXPECT_EQ(read_text(folder() / name), bytes_of(made));
}

}  // namespace
