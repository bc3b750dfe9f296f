/*
 * Runs the "read_file_metadata" command against files made in a temporary directory and checks the
 * JSON record or the error text that comes back. Each test first finishes the file, with its
 * pixels, tags and times, then passes the path to read(), which makes the call on a fresh app and
 * state. Successful records are checked by value and mostly also by key order against KEYS. File
 * facts such as size and time are tested apart from image facts, because a record may have the
 * first without the second.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include "commands/app_state.h"
#include "imaging/file_metadata.h"
#include "imaging/metadata_fixtures.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// The order matters, since vectors compare element by element. The first three entries describe
// the file and the rest the image; the icon test relies on that split when it starts at index 3.
const std::vector<std::string> KEYS = {"size",
                                       "modified",
                                       "created",
                                       "colorSpace",
                                       "colorProfile",
                                       "imageWidth",
                                       "imageHeight",
                                       "deviceManufacturer",
                                       "deviceModel",
                                       "lensModel",
                                       "capturedAt",
                                       "focalLength",
                                       "isoSpeed",
                                       "flash",
                                       "aperture",
                                       "meteringMode",
                                       "whiteBalance",
                                       "exposureMode",
                                       "exposureBias",
                                       "exposureTime",
                                       "exposureProgram",
                                       "longitude",
                                       "latitude",
                                       "iptcDescription"};

CommandResult read(const fs::path& path) {
  FakeApp app;
  AppState state;
  return call(app, state, "read_file_metadata", Json{{"path", path.string()}});
}

// Follows the record's own iteration order. A JSON type that sorted its keys would put "aperture"
// first and fail the comparison with KEYS.
std::vector<std::string> keys_of(const Json& record) {
  std::vector<std::string> keys;
  for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
  return keys;
}

// Integer division cuts to whole milliseconds: 456999000 ns becomes 456. The unsigned cast only
// suits times from the epoch on.
std::uint64_t mtime_ms(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return std::uint64_t(st.st_mtim.tv_sec) * 1000 + std::uint64_t(st.st_mtim.tv_nsec) / 1000000;
}

TEST(MetadataCommand, JpegRecordHasEveryKeyInOrder) {
  TempDir dir;
  fs::path jpg = dir / "photo.JPG";
  write_frames(jpg, "JPEG", {{30, 20}});
  set_exif(jpg, {{"Exif.Photo.FNumber", "28/10"}});
  // A sub-millisecond part that must be cut, not rounded.
  struct timeval times[2] = {{1700000000, 123999}, {1700000000, 456999}};
  // Set after set_exif, because rewriting the file would change its times again. The second entry
  // is the modification time, so 456 is expected; 123 would mean the access time was used, and 457
  // that the value was rounded.
  ASSERT_EQ(::utimes(jpg.c_str(), times), 0);

  CommandResult result = read(jpg);
  ASSERT_FALSE(result.is_error()) << result.error_text();
  const Json& record = result.value();
  EXPECT_EQ(keys_of(record), KEYS);
  EXPECT_EQ(record["size"], fs::file_size(jpg));
  EXPECT_EQ(record["modified"], 1700000000456u);
  EXPECT_EQ(record["modified"], mtime_ms(jpg));
  // Not every file system records a creation time, so null is accepted too.
  EXPECT_TRUE(record["created"].is_null() || record["created"].is_number_unsigned());
  EXPECT_EQ(record["imageWidth"], 30);
  EXPECT_EQ(record["imageHeight"], 20);
  EXPECT_EQ(record["aperture"], "f/2.8");
  EXPECT_TRUE(record["deviceModel"].is_null());
  EXPECT_TRUE(record["latitude"].is_null());
  // dump() without arguments adds no whitespace, and no value expected for this file contains a
  // blank.
  EXPECT_EQ(record.dump().find(' '), std::string::npos);
}

// The content is no image, so an attempt to decode it would end in an error, as it does for
// notes.txt below. Success with null image fields shows that the extension decided, in upper case
// as well.
TEST(MetadataCommand, IconAndIllustratorFilesAreNotRead) {
  TempDir dir;
  for (const char* name : {"drawing.ai", "icon.ICNS"}) {
    fs::path path = dir / name;
    write_bytes(path, std::string("not really an image, never opened"));
    CommandResult result = read(path);
    ASSERT_FALSE(result.is_error()) << name << ": " << result.error_text();
    const Json& record = result.value();
    EXPECT_EQ(keys_of(record), KEYS);
    EXPECT_EQ(record["size"], 33);
    EXPECT_TRUE(record["modified"].is_number_unsigned());
    for (std::size_t i = 3; i < KEYS.size(); ++i) EXPECT_TRUE(record[KEYS[i]].is_null()) << name << " " << KEYS[i];
  }
}

TEST(MetadataCommand, ModifiedBeforeTheEpochIsNull) {
  TempDir dir;
  fs::path png = dir / "old.png";
  write_frames(png, "PNG", {{2, 2}});
  // One day before the epoch. As an unsigned number this would wrap to a huge value, so null is
  // expected while the size is still reported.
  struct timeval times[2] = {{-86400, 0}, {-86400, 0}};
  ASSERT_EQ(::utimes(png.c_str(), times), 0);
  CommandResult result = read(png);
  ASSERT_FALSE(result.is_error()) << result.error_text();
  EXPECT_TRUE(result.value()["modified"].is_null());
  EXPECT_EQ(result.value()["size"], fs::file_size(png));
}

// README and .nef hold valid PNG data, so their failure can only come from the name. A leading dot
// starts a hidden file's name and not an extension, and a \xff byte is not valid UTF-8.
TEST(MetadataCommand, ErrorTexts) {
  TempDir dir;
  write_frames(dir / "README", "PNG", {{2, 2}});
  write_frames(dir / ".nef", "PNG", {{2, 2}});
  write_bytes(dir / "notes.txt", std::string("words"));
  write_bytes(dir / "bad\xff.p\xffg", std::string("x"));
  struct Case {
    std::string name;
    std::string text;
    bool prefix;
  } cases[] = {
      {"missing.jpg", "No such file or directory (os error 2)", false},
      {"README", "无法识别文件扩展名", false},
      {".nef", "无法识别文件扩展名", false},
      {"bad\xff.p\xffg", "无法识别文件扩展名", false},
      {"notes.txt", "读取图像信息失败: ", true},
  };
  for (const auto& c : cases) {
    CommandResult result = read(dir / c.name);
    ASSERT_TRUE(result.is_error()) << c.name;
    if (c.prefix) {
      // rfind with position 0 tests for a prefix. The size check then requires some reason after
      // it, without fixing the wording.
      EXPECT_EQ(result.error_text().rfind(c.text, 0), 0u) << c.name << ": " << result.error_text();
      EXPECT_GT(result.error_text().size(), c.text.size()) << c.name;
    } else {
      EXPECT_EQ(result.error_text(), c.text) << c.name;
    }
  }
}

TEST(MetadataCommand, RawFileThroughTheExifReader) {
  TempDir dir;
  fs::path dng = dir / "shot.DNG";
  write_dng(dng, 48, 32);
  // Tags go into the finished DNG, since set_exif edits an existing file. Flash is a set of bits,
  // and 16 is the code for a flash switched off that did not fire.
  set_exif(dng, {{"Exif.Image.Make", "Maker"}, {"Exif.Photo.Flash", "16"}});
  CommandResult result = read(dng);
  ASSERT_FALSE(result.is_error()) << result.error_text();
  const Json& record = result.value();
  EXPECT_EQ(keys_of(record), KEYS);
  EXPECT_EQ(record["size"], fs::file_size(dng));
  EXPECT_EQ(record["deviceManufacturer"], "Maker");
  EXPECT_EQ(record["flash"], "off, did not fire");
  EXPECT_EQ(record["imageWidth"], 48);
  EXPECT_EQ(record["imageHeight"], 32);
}

}  // namespace
