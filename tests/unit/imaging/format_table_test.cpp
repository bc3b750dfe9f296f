/*
 * Checks the format table against config/formats.json, which the page reads, and checks the
 * lookups by extension and by path. The first test compares the whole lists, so a format or
 * extension added on one side only makes it fail. The others feed in extensions or paths and
 * compare the answers; no image is opened.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "imaging/formats/format_table.h"
#include "imaging/supported_formats.h"

using namespace pelura;

namespace {

// config/formats.json: the formats and their extensions, as the page reads them.
std::map<std::string, std::vector<std::string>> shared_list() {
  std::ifstream in(std::string(PELURA_SOURCE_DIR) + "/config/formats.json");
  Json doc = Json::parse(in);
  std::map<std::string, std::vector<std::string>> out;
  for (const Json& format : doc.at("formats"))
    out[format.at("name").get<std::string>()] = format.at("extensions").get<std::vector<std::string>>();
  return out;
}

}  // namespace

TEST(FormatTable, AgreesWithTheListThePageReads) {
  auto listed = shared_list();
  std::map<std::string, std::vector<std::string>> table;
  std::set<std::string> seen;
  for (const ImageFormat& format : image_formats()) {
    // Taking the reference creates the row even for a format without extensions, so the comparison
    // below still sees its name.
    auto& exts = table[std::string(format.name)];
    for (std::string_view ext : format.extensions) {
      exts.emplace_back(ext);
      EXPECT_TRUE(seen.insert(std::string(ext)).second) << ext << " is in two rows";
    }
  }
  // The order of formats does not matter in a map, but the order of extensions within a format
  // does, as vectors compare element by element.
  EXPECT_EQ(table, listed);
  // Has to change along with both lists when an extension is added.
  EXPECT_EQ(seen.size(), 38u);
}

TEST(FormatTable, EachExtensionReachesItsFormatAndCoder) {
  struct Case {
    const char* ext;
    const char* format;  // null: not opened
    const char* coder;
  } cases[] = {
      {"jpg", "jpeg", "JPEG"},   {"jpeg", "jpeg", "JPEG"},  {"png", "png", "PNG"},     {"gif", "gif", "GIF"},
      {"webp", "webp", "WEBP"},  {"bmp", "bmp", "BMP"},     {"ico", "ico", "ICO"},     {"tif", "tiff", "TIFF"},
      {"tiff", "tiff", "TIFF"},  {"psd", "psd", "PSD"},     {"heic", "heic", "HEIC"},  {"svg", "svg", nullptr},
      {"icns", "icns", nullptr}, {"ai", "ai", nullptr},     {"cr3", "raw", nullptr},   {"x3f", "raw", nullptr},
      {"dng", "raw", nullptr},   {"pdf", nullptr, nullptr}, {"JPG", nullptr, nullptr}, {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    // The lookup wants the bare extension in lower case: "JPG" and "" find nothing.
    const ImageFormat* format = format_for_extension(c.ext);
    if (!c.format) {
      EXPECT_EQ(format, nullptr) << c.ext;
      EXPECT_FALSE(is_supported_extension(c.ext)) << c.ext;
    } else {
      ASSERT_NE(format, nullptr) << c.ext;
      EXPECT_EQ(format->name, c.format) << c.ext;
      EXPECT_TRUE(is_supported_extension(c.ext)) << c.ext;
    }
    EXPECT_STREQ(magick_coder_for_extension(c.ext), c.coder) << c.ext;
    // The null test comes first, since a std::string must not be built from a null format.
    EXPECT_EQ(is_raw_extension(c.ext), c.format && std::string(c.format) == "raw") << c.ext;
  }
}

TEST(FormatTable, APathIsRawByItsNamesLastExtension) {
  const struct {
    const char* path;
    bool raw;
  } cases[] = {
      {"/photos/a.NEF", true}, {"/photos/a.dng", true},      {"/raw.dng/a.jpg", false},
      {"/photos/.nef", false}, {"/photos/a.nef.jpg", false}, {"/photos/nef", false},
  };
  // Case is ignored, a dot in a folder's name does not count, and .nef is a hidden file's whole
  // name, not an extension.
  for (const auto& c : cases) EXPECT_EQ(has_raw_extension(c.path), c.raw) << c.path;
}

TEST(FormatTable, OnlyFormatsImageMagickReadsHaveASignature) {
  for (const ImageFormat& format : image_formats())
    EXPECT_EQ(format.is_a != nullptr, format.coder != nullptr) << format.name;
}
