/*
 * Tests the cache of decoded images and then the command that uses it. The first group works on
 * separate DecodedImageCache objects with tiny budgets, so that evictions can be worked out by
 * hand. The second sends "decode_image_bytes" for real files and tells a cache hit from a new
 * conversion by whether two answers share one buffer. The key is path plus modification time,
 * which is why those tests set file times themselves.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "imaging/decoded_image_cache.h"
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/decode_fixtures.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// The size is what counts against the budget; the fill byte lets a test see which of several
// values came back.
SharedImageBytes bytes_of(std::size_t n, std::uint8_t fill = 1) { return std::make_shared<const ImageBytes>(n, fill); }

TEST(DecodeCache, LookupsMissWithoutCreatingEntries) {
  DecodedImageCache cache(1000);
  EXPECT_EQ(cache.get({"/a.nef", 5}), nullptr);
  EXPECT_EQ(cache.entry_count(), 0u);
  // With false as the last argument the value is not kept, so the lookup still misses and no bytes
  // are counted.
  cache.insert({"/a.nef", 5}, bytes_of(10), false);
  EXPECT_EQ(cache.get({"/a.nef", 5}), nullptr);
  EXPECT_EQ(cache.total_bytes(), 0u);
}

TEST(DecodeCache, KeysDifferByPathBytesAndModificationTime) {
  DecodedImageCache cache(1000);
  cache.insert({"/a.nef", 5}, bytes_of(1, 1), true);
  cache.insert({"/a.nef", 6}, bytes_of(1, 2), true);
  // A missing modification time is a key of its own and does not match entries that have one.
  cache.insert({"/a.nef", std::nullopt}, bytes_of(1, 3), true);
  cache.insert({"/A.nef", 5}, bytes_of(1, 4), true);
  EXPECT_EQ(cache.entry_count(), 4u);
  EXPECT_EQ((*cache.get({"/a.nef", 5}))[0], 1);
  EXPECT_EQ((*cache.get({"/a.nef", 6}))[0], 2);
  EXPECT_EQ((*cache.get({"/a.nef", std::nullopt}))[0], 3);
  EXPECT_EQ((*cache.get({"/A.nef", 5}))[0], 4);
}

TEST(DecodeCache, EvictsLeastRecentlyUsedToFitTheBudget) {
  // The budget scaled down: three values of 100 under a budget of 256.
  DecodedImageCache cache(256);
  cache.insert({"/1", 1}, bytes_of(100), true);
  cache.insert({"/2", 1}, bytes_of(100), true);
  // The third value brings the total to 300, over 256, so the oldest goes and 200 remain.
  cache.insert({"/3", 1}, bytes_of(100), true);
  EXPECT_EQ(cache.get({"/1", 1}), nullptr);
  EXPECT_NE(cache.get({"/2", 1}), nullptr);
  EXPECT_NE(cache.get({"/3", 1}), nullptr);
  EXPECT_EQ(cache.total_bytes(), 200u);

  // A hit on /2 (now the oldest) makes /3 the next to go.
  cache.get({"/2", 1});
  cache.insert({"/4", 1}, bytes_of(100), true);
  EXPECT_NE(cache.get({"/2", 1}), nullptr);
  EXPECT_EQ(cache.get({"/3", 1}), nullptr);
}

TEST(DecodeCache, ValuesAtAndOverTheBudget) {
  DecodedImageCache cache(256);
  cache.insert({"/small", 1}, bytes_of(10), true);
  // 10 + 256 is over the budget, so /small has to go. The new value then fills the budget exactly,
  // which is still allowed.
  cache.insert({"/exact", 1}, bytes_of(256), true);
  EXPECT_EQ(cache.get({"/small", 1}), nullptr);
  EXPECT_NE(cache.get({"/exact", 1}), nullptr);
  EXPECT_EQ(cache.total_bytes(), 256u);

  // One byte more than the whole budget can never fit. The value is not kept, and /exact is gone
  // afterwards as well.
  cache.insert({"/over", 1}, bytes_of(257), true);
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_EQ(cache.total_bytes(), 0u);
}

TEST(DecodeCache, ReplacingAKeyAdjustsTotalAndRecency) {
  DecodedImageCache cache(256);
  cache.insert({"/a", 1}, bytes_of(100), true);
  cache.insert({"/b", 1}, bytes_of(100), true);
  // The old 100 bytes must be taken off before the new 50 are added: 200 - 100 + 50 = 150. If they
  // stayed in the total, later inserts would evict too early.
  cache.insert({"/a", 1}, bytes_of(50, 9), true);
  EXPECT_EQ(cache.total_bytes(), 150u);
  EXPECT_EQ((*cache.get({"/a", 1}))[0], 9);
  // 150 + 150 = 300 is over 256; dropping /b brings it to 200, so /a can stay.
  cache.insert({"/c", 1}, bytes_of(150), true);  // evicts /b, the older
  EXPECT_EQ(cache.get({"/b", 1}), nullptr);
  EXPECT_NE(cache.get({"/a", 1}), nullptr);
}

struct DecodeCommand : ::testing::Test {
  FakeApp app;
  AppState state;
  TempDir dir;

  CommandResult decode(const fs::path& path) {
    return call(app, state, "decode_image_bytes", {{"path", path.string()}});
  }
  // Sets access and modification time together, so a test can make a file look changed without
  // waiting for the clock. A failed ASSERT here leaves only this helper, not the calling test.
  void set_mtime(const fs::path& path, time_t seconds) {
    struct utimbuf times {
      seconds, seconds
    };
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
  }
};

TEST_F(DecodeCommand, RawIsConvertedOnceAndAgainAfterItChanges) {
  write_dng(dir / "shot.dng", 64, 48);
  set_mtime(dir / "shot.dng", 1000000);
  CommandResult first = decode(dir / "shot.dng");
  ASSERT_FALSE(first.is_error()) << first.error_text();
  CommandResult second = decode(dir / "shot.dng");
  // The hit hands out the cached buffer itself.
  EXPECT_EQ(second.data().get(), first.data().get());

  // The content stays as it was; the new time alone makes a new key, so the file is converted
  // again.
  set_mtime(dir / "shot.dng", 2000000);
  CommandResult third = decode(dir / "shot.dng");
  ASSERT_FALSE(third.is_error());
  // A different buffer shows the second conversion, and equal bytes show that it gave the same
  // picture.
  EXPECT_NE(third.data().get(), first.data().get());
  EXPECT_EQ(*third.data(), *first.data());
}

TEST_F(DecodeCommand, ARawFileRewrittenSinceItsTimeWasTakenIsNotStored) {
  write_dng(dir / "shot.dng", 64, 48);
  set_mtime(dir / "shot.dng", 3000000);
  const std::string path = (dir / "shot.dng").string();
  // The file's real time is 3000000 seconds, or 3000000000 ms, so the 1000 passed in cannot match.
  // The decode still succeeds, but the result may be stored neither under the time given nor under
  // the real one.
  const std::uint64_t stale = 1000;
  Result<SharedImageBytes> out = decode_image_bytes_blocking(path, stale, true);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(decoded_image_cache_get(path, stale), nullptr);
  EXPECT_EQ(decoded_image_cache_get(path, file_modified_ms(path)), nullptr);
}

TEST_F(DecodeCommand, OtherFormatsAreConvertedOnEveryRequest) {
  write_frames(dir / "a.psd", "PSD", {{20, 20}});
  write_frames(dir / "a.heic", "HEIC", {{20, 20}});
  for (const char* name : {"a.psd", "a.heic"}) {
    CommandResult first = decode(dir / name);
    ASSERT_FALSE(first.is_error()) << name << ": " << first.error_text();
    // Different buffers mean that the second request did not get the first one's result.
    EXPECT_NE(decode(dir / name).data().get(), first.data().get()) << name;
  }
}

TEST_F(DecodeCommand, AnswersBytesOrTheErrorText) {
  write_frames(dir / "a.png", "PNG", {{3, 3}});
  CommandResult ok = decode(dir / "a.png");
  EXPECT_EQ(ok.kind(), CommandResult::Kind::Bytes);
  // A PNG comes back byte for byte as it is on disk, without conversion.
  EXPECT_EQ(std::string(ok.data()->begin(), ok.data()->end()), read_text(dir / "a.png"));
  // No README was written here, yet the error is about the extension: the name is judged before
  // the file is opened.
  EXPECT_EQ(decode(dir / "README").error_text(), "无法识别文件扩展名");
  EXPECT_EQ(call(app, state, "decode_image_bytes", {{"path", 3}}).error_text(),
            "invalid args `path` for command `decode_image_bytes`: invalid type: integer `3`, expected a string");
}

}  // namespace
