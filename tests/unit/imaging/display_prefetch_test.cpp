/*
 * Exercises a prefetch that holds the display bytes of one file at a time. Starting it returns a
 * work function, and running that function fills the slot for later takers. A display taker waits
 * for the work and gets the bytes once, while the thumbnail has its own single hand-out of the
 * same bytes. A changed modification time must void the prefetch, so the tests set that time by
 * hand to make a file look changed or unchanged.
 */
#include "imaging/display_prefetch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "imaging/decode_fixtures.h"
#include "imaging/display_decode.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

ImageBytes bytes_of(const std::string& text) { return ImageBytes(text.begin(), text.end()); }

// Sets access and modification time alike. The ASSERT only leaves this helper, not the test that
// called it.
void set_modified(const fs::path& path, timespec to) {
  const timespec times[2] = {to, to};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
timespec modified(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mtim;
}
// Five whole seconds, so the new stamp differs even where the file system stores times coarsely.
timespec later(timespec t) {
  t.tv_sec += 5;
  return t;
}

TEST(DisplayPrefetch, ATakerWaitsForTheWorkAndTakesItOnce) {
  TempDir dir;
  const std::string png = png_data(4, 4, 3, 200);
  write_bytes(dir / "a.png", png);
  auto work = begin_display_prefetch((dir / "a.png").string());

  std::atomic<bool> done{false};
  std::optional<SharedImageBytes> taken;
  std::thread taker([&] {
    taken = take_display_prefetch((dir / "a.png").string());
    done = true;
  });
  // Gives the taker time to return too early. If its thread starts late, the check below can only
  // pass, never fail wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done) << "taken before the work ran";
  work();
  taker.join();
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(**taken, bytes_of(png));
  EXPECT_FALSE(take_display_prefetch((dir / "a.png").string()).has_value());
}

TEST(DisplayPrefetch, GivesNothingForAChangedFileAFailureOrAnotherPath) {
  TempDir dir;
  write_bytes(dir / "a.png", png_data(4, 4, 3, 200));
  const std::string a = (dir / "a.png").string();
  const struct {
    const char* what;
    std::string prefetched;
    // Runs between the work and the asking, so a case can alter the file once its bytes are
    // already held.
    std::function<void()> after_work;
    std::string asked;
  } cases[] = {
      {"rewritten", a, [&] { set_modified(dir / "a.png", later(modified(dir / "a.png"))); }, a},
      {"missing", (dir / "gone.png").string(), [] {}, (dir / "gone.png").string()},
      {"not an image", (dir / "a.txt").string(), [] {}, (dir / "a.txt").string()},
      {"another path", a, [] {}, (dir / "b.png").string()},
  };
  for (const auto& c : cases) {
    auto work = begin_display_prefetch(c.prefetched);
    work();
    c.after_work();
    EXPECT_FALSE(take_display_prefetch(c.asked).has_value()) << c.what;
    // Asking gave up the prefetch, whatever the answer.
    EXPECT_FALSE(take_display_prefetch(c.prefetched).has_value()) << c.what;
  }
}

TEST(DisplayPrefetch, TheFirstDisplayRequestForTheFileIsAnsweredFromIt) {
  TempDir dir;
  const fs::path path = dir / "a.png";
  const std::string before = png_data(4, 4, 3, 10);
  const std::string after = png_data(4, 4, 3, 250);
  write_bytes(path, before);
  const timespec when = modified(path);
  begin_display_prefetch(path.string())();
  // New content under the same time: only the prefetch still holds the old.
  write_bytes(path, after);
  // With the old time back, the time cannot reveal the new content, so the bytes tell which source
  // answered: before means the prefetch, after means the file.
  set_modified(path, when);

  auto first = decode_image_for_display(path.string());
  ASSERT_TRUE(first);
  EXPECT_EQ(**first, bytes_of(before));
  auto second = decode_image_for_display(path.string());
  ASSERT_TRUE(second);
  EXPECT_EQ(**second, bytes_of(after));
}

TEST(DisplayPrefetch, AConvertRequestLeavesItInPlace) {
  TempDir dir;
  const fs::path path = dir / "a.png";
  write_bytes(path, png_data(4, 4, 3, 10));
  begin_display_prefetch(path.string())();
  ASSERT_TRUE(decode_image_for_display(path.string(), /*convert=*/true));
  EXPECT_TRUE(take_display_prefetch(path.string()).has_value());
}

}  // namespace

TEST(DisplayPrefetch, TheThumbnailHasItsOwnHandOutOnceAfterTheDisplayTookIt) {
  TempDir dir;
  const std::string png = png_data(4, 4, 3, 200);
  write_bytes(dir / "a.png", png);
  write_bytes(dir / "b.png", png);
  const std::string a = (dir / "a.png").string(), b = (dir / "b.png").string();
  begin_display_prefetch(a)();
  ASSERT_TRUE(take_display_prefetch(a).has_value());
  // Asking for another path here does not use up the hand-out for a, unlike the display's take,
  // which gives up the prefetch whatever was asked.
  EXPECT_FALSE(take_prefetch_for_thumbnail(b).has_value()) << "another path";
  auto taken = take_prefetch_for_thumbnail(a);
  ASSERT_TRUE(taken.has_value());
  EXPECT_EQ(**taken, bytes_of(png));
  EXPECT_FALSE(take_prefetch_for_thumbnail(a).has_value()) << "twice";

  begin_display_prefetch(a)();
  set_modified(dir / "a.png", later(modified(dir / "a.png")));
  EXPECT_FALSE(take_prefetch_for_thumbnail(a).has_value()) << "rewritten";
  begin_display_prefetch(a)();
  // Starting the prefetch of b drops that of a, even though nobody had taken it.
  begin_display_prefetch(b)();
  EXPECT_FALSE(take_prefetch_for_thumbnail(a).has_value()) << "replaced by a later launch's file";
  EXPECT_TRUE(take_prefetch_for_thumbnail(b).has_value());
}
