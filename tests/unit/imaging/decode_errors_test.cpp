/*
 * Checks which error text a failed decode gives: for unusable names, missing files, damaged or
 * mislabelled content and pictures of absurd size. Each test puts files in a temporary folder and
 * passes them to decode(), which calls the blocking decoder without going through the command.
 * Texts known in full are compared whole; where just the beginning is fixed, starts_with checks
 * that. Several files are put together byte by byte, so their offsets and lengths have to agree
 * with each other.
 */
#include <gtest/gtest.h>

#include "imaging/decoded_image_cache.h"
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/supported_formats.h"
#include "imaging/decode_fixtures.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// Works out the modification time and the raw flag from the path. A name without an extension
// counts as not raw and is left for the decoder to refuse.
Result<SharedImageBytes> decode(const fs::path& path) {
  std::string p = path.string();
  auto ext = path_extension(p);
  return decode_image_bytes_blocking(p, file_modified_ms(p), is_raw_extension(ext ? *ext : ""));
}

// The CRC-32 that PNG chunks carry, taken bit by bit with the low bit first, started from all ones
// and inverted at the end. It is needed to re-seal a PNG header after its size has been altered.
std::uint32_t crc32(const std::string& data) {
  std::uint32_t crc = 0xffffffffu;
  for (unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
  }
  return ~crc;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(DecodeErrors, NamesWithoutAUsableExtension) {
  TempDir dir;
  // The first text means that no extension was found, the second that the one found is not
  // supported. A leading dot (.nef) or a dot in a folder name (my.photos/README) makes no
  // extension, while "name." has an empty one and gets the second text.
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"README", "无法识别文件扩展名"},
      {".nef", "无法识别文件扩展名"},
      {"notes.txt", "不支持的文件格式"},
      {"name.", "不支持的文件格式"},
      {"IMG.jpg.txt", "不支持的文件格式"},
      {"my.photos/README", "无法识别文件扩展名"},
      {"my.photos/notes.txt", "不支持的文件格式"},
  };
  fs::create_directories(dir / "my.photos");
  for (const auto& c : cases) {
    // The files do exist, so the error can only come from the name.
    write_bytes(dir / c.name, std::string("data"));
    EXPECT_EQ(decode(dir / c.name).error(), c.text) << c.name;
  }
}

TEST(DecodeErrors, MissingFilesGiveEachFormatsText) {
  TempDir dir;
  const std::string missing = (dir / "gone").string();
  // The PNG case gives the bare system text, and the converted formats put their own words in
  // front. For "ai" the failure comes from resolving the path.
  struct Case {
    std::string ext;
    std::string text;
  } cases[] = {
      {"png", "No such file or directory (os error 2)"},
      {"psd", "PSD 读取失败: No such file or directory (os error 2)"},
      {"heic", "HEIC 读取失败: No such file or directory (os error 2)"},
      {"nef", "RAW 读取失败: No such file or directory (os error 2)"},
      {"tiff", "TIFF 读取失败: No such file or directory (os error 2)"},
      {"icns", "ICNS 文件打开失败: No such file or directory (os error 2)"},
      {"ai", "Failed to canonicalize path: No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(missing + "." + c.ext).error(), c.text) << c.ext;
}

TEST(DecodeErrors, IllustratorFilesThatAreNotOpenablePdf) {
  TempDir dir;
  write_bytes(dir / "locked.ai", password_pdf());
  write_bytes(dir / "text.ai", std::string("this is not a PDF at all"));
  EXPECT_EQ(decode(dir / "locked.ai").error(), "Failed to load PDF document " + (dir / "locked.ai").string() +
                                                   ": Password required or incorrect password");
  EXPECT_EQ(decode(dir / "text.ai").error(),
            "Failed to load PDF document " + (dir / "text.ai").string() + ": File not in PDF format or corrupted");
}

TEST(DecodeErrors, IcnsFamiliesThatHoldNoUsableIcon) {
  TempDir dir;
  // The prefixes separate three stages: reading the container, finding an icon in it and decoding
  // that icon. masks.icns holds masks but no picture; overlong.icns is cut to 60 bytes although
  // its entry alone claims 100 bytes of data; the last two have a readable container around broken
  // picture data.
  struct Case {
    const char* name;
    std::string bytes;
    std::string prefix;
  } cases[] = {
      {"masks.icns", icns_family({{"s8mk", std::string(256, '\xff')}, {"l8mk", std::string(1024, '\xff')}}),
       "ICNS 文件中未找到图标"},
      {"garbage.icns", "GIF89a not an icon family", "ICNS 读取失败: "},
      {"overlong.icns", icns_family({{"ic08", std::string(100, 'x')}}).substr(0, 60), "ICNS 读取失败: "},
      {"badpng.icns", icns_family({{"ic08", png_data(256, 256, 4, 3).substr(0, 80)}}), "ICNS 图标解码失败: "},
      {"badrle.icns", icns_family({{"is32", std::string(10, '\x7f')}, {"s8mk", std::string(256, '\xff')}}),
       "ICNS 图标解码失败: "},
  };
  for (const auto& c : cases) {
    write_bytes(dir / c.name, c.bytes);
    std::string error = decode(dir / c.name).error();
    EXPECT_TRUE(starts_with(error, c.prefix)) << c.name << ": " << error;
  }
}

// The first bytes pick among the raster coders; anything else (a drawing
// script, a vector document) is read by the extension's coder and fails.
TEST(DecodeErrors, ContentPicksOnlyAmongTheRasterCoders) {
  TempDir dir;
  write_frames(dir / "png-inside.psd", "PNG", {{8, 6}});
  write_frames(dir / "gif-inside.tiff", "GIF", {{8, 6}});
  write_bytes(dir / "mvg-inside.psd", std::string("viewbox 0 0 8 8 fill red rectangle 0,0 8,8"));
  write_bytes(dir / "svg-inside.tiff", std::string("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>"));
  // The content decides how the file is read, the extension what comes out: the PNG inside a .psd
  // is answered as JPEG, and the GIF inside a .tiff as PNG.
  Result<SharedImageBytes> psd = decode(dir / "png-inside.psd");
  ASSERT_TRUE(psd) << psd.error();
  EXPECT_EQ(describe(**psd).format, "JPEG");
  EXPECT_EQ(describe(**psd).width, 8u);
  Result<SharedImageBytes> tiff = decode(dir / "gif-inside.tiff");
  ASSERT_TRUE(tiff) << tiff.error();
  EXPECT_EQ(describe(**tiff).format, "PNG");
  EXPECT_TRUE(starts_with(decode(dir / "mvg-inside.psd").error(), "PSD 读取失败: "));
  EXPECT_TRUE(starts_with(decode(dir / "svg-inside.tiff").error(), "TIFF 读取失败: "));
}

// Every converted format, cut short, filled with junk or empty: an error
// text, and nothing in the memory cache.
TEST(DecodeErrors, CorruptTruncatedAndEmptyFilesFailWithoutCaching) {
  TempDir dir;
  write_frames(dir / "src.psd", "PSD", {{64, 64, "red"}, {32, 32, "blue"}});
  write_frames(dir / "src.heic", "HEIC", {{64, 64, "orange"}});
  write_frames(dir / "src.tiff", "TIFF", {{64, 64, "red"}});
  write_dng(dir / "src.dng", 64, 48);
  write_pdf(dir / "src.ai", 100, 100);
  write_bytes(dir / "src.icns", icns_family({{"ic08", png_data(256, 256, 4, 7)}}));
  struct Format {
    const char* ext;
    const char* prefix;
  } formats[] = {
      {"psd", "PSD 读取失败: "},
      {"heic", "HEIC 读取失败: "},
      {"tiff", "TIFF 读取失败: "},
      {"dng", "RAW 读取失败: "},
      {"ai", "Failed to load PDF document "},
      {"icns", "ICNS "},
  };
  // The cache may already hold entries from other tests, so the count is compared with this one
  // and not with zero.
  const auto cached_before = decoded_image_cache().entry_count();
  for (const auto& f : formats) {
    std::string whole = read_text(dir / (std::string("src.") + f.ext));
    std::string junk = whole;
    // The first eighth stays intact so that the header is still recognised; after that every third
    // byte is changed. With 800 bytes that means 100, 103, 106 and so on. XOR with a nonzero value
    // is certain to alter the byte.
    for (std::size_t i = junk.size() / 8; i < junk.size(); i += 3) junk[i] = char(junk[i] ^ 0x5a);
    // Nothing at all, the first third, and the first 16 bytes of the good file.
    const std::pair<std::string, std::string> variants[] = {
        {"empty", ""}, {"cut", whole.substr(0, whole.size() / 3)}, {"head", whole.substr(0, 16)}};
    for (const auto& [label, bytes] : variants) {
      fs::path path = dir / (label + "." + f.ext);
      write_bytes(path, bytes);
      std::string error = decode(path).error();
      EXPECT_TRUE(starts_with(error, f.prefix)) << label << "." << f.ext << ": " << error;
    }
    // Junk inside a well-formed header may still decode to some picture;
    // what matters is that nothing crashes.
    write_bytes(dir / (std::string("junk.") + f.ext), junk);
    (void)decode(dir / (std::string("junk.") + f.ext));
  }
  EXPECT_EQ(decoded_image_cache().entry_count(), cached_before);
}

// Headers claiming 30,000 x 30,000 (PSD's own maximum) and 100,000 x 100,000 pixels fail on the limits instead of
// allocating the picture.
TEST(DecodeErrors, DecompressionBombsFailWithTheFormatsText) {
  TempDir dir;
  // High byte first, as PSD and PNG store their numbers. The TIFF below begins with "II" and needs
  // the low byte first.
  auto be32 = [](std::uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; };
  // PSD: signature, version 1, reserved, 3 channels, rows, columns, depth 8,
  // RGB, three empty sections, then RLE data whose rows are all empty.
  std::string psd = "8BPS" + std::string{0, 1} + std::string(6, '\0') + std::string{0, 3} + be32(30000) + be32(30000) +
                    std::string{0, 8} + std::string{0, 3} + std::string(12, '\0') + std::string{0, 1} +
                    std::string(3 * 30000 * 2, '\0');
  // The row table takes 3 channels x 30000 rows x 2 bytes = 180000 zero bytes, so a file of about
  // 180 KB claims 900 million pixels.
  write_bytes(dir / "bomb.psd", psd);
  // TIFF: one strip, 100000 x 100000, 8-bit grey, no compression.
  std::string tiff = "II*" + std::string(1, '\0');
  auto le16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
  auto le32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
  // The directory starts at offset 8, right after this header.
  tiff += le32(8);
  struct Tag {
    std::uint16_t id, type;
    std::uint32_t value;
  } tags[] = {{256, 4, 100000}, {257, 4, 100000}, {258, 3, 8},      {259, 3, 1}, {262, 3, 1},
              {273, 4, 200},    {277, 3, 1},      {278, 4, 100000}, {279, 4, 64}};
  tiff += le16(std::uint16_t(std::size(tags)));
  // Each directory entry is 12 bytes: id, type, a count of 1 and the value. A 16-bit value sits in
  // the first two bytes of its field, which le32 does for small numbers.
  for (const auto& t : tags) tiff += le16(t.id) + le16(t.type) + le32(1) + le32(t.value);
  // A zero offset says that no further directory follows.
  tiff += le32(0);
  // So far the file has 8 + 2 + 9 x 12 + 4 = 122 bytes, so 142 zeros bring it to 264. The strip
  // then lies at 200 with 64 bytes, as tags 273 and 279 say; adding a tag must not push the
  // directory past 200.
  tiff += std::string(200 - tiff.size() + 64, '\0');
  write_bytes(dir / "bomb.tiff", tiff);
  // A PNG inside an icon family claiming the same size.
  std::string png = png_data(1, 1, 4, 0);
  // Width and height follow the 8-byte signature, the chunk length and the chunk type, hence
  // offset 16.
  png.replace(16, 8, be32(100000) + be32(100000));
  // The checksum covers the 4 type bytes and 13 data bytes from offset 12 and is stored right
  // behind them, at 29. Left as it was, it would make the header corrupt, and the test would no
  // longer be about size.
  png.replace(29, 4, be32(crc32(png.substr(12, 17))));
  write_bytes(dir / "bomb.icns", icns_family({{"ic10", png}}));

  EXPECT_TRUE(starts_with(decode(dir / "bomb.psd").error(), "PSD 读取失败: ")) << decode(dir / "bomb.psd").error();
  EXPECT_TRUE(starts_with(decode(dir / "bomb.tiff").error(), "TIFF 读取失败: ")) << decode(dir / "bomb.tiff").error();
  EXPECT_TRUE(starts_with(decode(dir / "bomb.icns").error(), "ICNS 图标解码失败: "))
      << decode(dir / "bomb.icns").error();
}

TEST(DecodeErrors, FilesThatAreNotRegularAreRefused) {
  TempDir dir;
  fs::create_directory(dir / "folder.png");
  // The extension is a supported one, so the refusal comes from the folder itself, as the system's
  // EISDIR text.
  EXPECT_EQ(decode(dir / "folder.png").error(), "Is a directory (os error 21)");
  EXPECT_TRUE(starts_with(decode(fs::path("/dev/zero.psd")).error(), "PSD 读取失败: "));
}

}  // namespace
