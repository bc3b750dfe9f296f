// Hostile and mislabelled files through every reader command: each answers
// an error (or its record) promptly, and the dispatcher keeps answering.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <iostream>
#include <set>
#include <sstream>

#include "folders/folder_listing.h"
#include "imaging/decode_fixtures.h"
#include "imaging/file_snapshot.h"
#include "imaging/magick_wand.h"
#include "imaging/pdf_render.h"
#include "imaging/pixel_budget.h"
#include "imaging/supported_formats.h"
#include "imaging/svg_facts.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::testing;

namespace {

// rfind from position 0 can only match at the very start, so a prefix found further on does not
// count and the rest of the text is not searched.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What one command answered, and how long it took (for the report only).
struct Answer {
  // Empty means success, which is how ok() decides, so a failure has to carry some text to be seen
  // as one.
  std::string error;
  Json value;
  // Size of a binary answer, whose content is not kept; value stays null in that case. For a JSON
  // answer or an error this stays 0.
  std::size_t bytes = 0;
  double ms = 0;
  bool ok() const { return error.empty(); }
};

// A reader that blocks for ever would hang the whole run; a stuck call ends
// the process with a message instead.
Answer answer_of(FakeApp& app, AppState& state, const std::string& command, const Json& args) {
  auto start = std::chrono::steady_clock::now();
  // The call runs on a thread of its own so that this one can give up waiting. Capturing by
  // reference is fine because this function does not return before the call has ended.
  auto future = std::async(std::launch::async, [&] { return call(app, state, command, args); });
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    std::cerr << command << " " << args.dump() << " did not answer within 60 s\n";
    // A future from std::async waits for its task when destroyed, so returning or throwing here
    // would block on the very call that is stuck. _Exit runs no destructors and ends the process
    // with status 3.
    std::_Exit(3);
  }
  CommandResult r = future.get();
  Answer a;
  a.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (r.is_error()) a.error = r.error_text();
  else if (r.data()) a.bytes = r.data()->size();
  else a.value = r.value();
  return a;
}

// High byte first, as JPEG headers store numbers: 16000 is 0x3E80 and becomes 3E 80. The two
// helpers below write low byte first, for TIFF and BMP.
std::string be16(std::uint16_t v) { return {char(v >> 8), char(v)}; }
std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }
std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A small progressive JPEG whose frame header declares width x height.
std::string progressive_jpeg_declaring(std::uint16_t width, std::uint16_t height) {
  magick::ensure_magick();
  MagickWand* wand = NewMagickWand();
  PixelWand* color = NewPixelWand();
  PixelSetColor(color, "orange");
  MagickNewImage(wand, 64, 64, color);
  MagickSetImageFormat(wand, "JPEG");
  MagickSetInterlaceScheme(wand, JPEGInterlace);
  MagickSetImageInterlaceScheme(wand, JPEGInterlace);
  std::size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand, &length);
  // Copied by length, since JPEG data holds NUL bytes, and before the blob is given back to
  // ImageMagick, which allocated it.
  std::string jpeg(reinterpret_cast<char*>(blob), length);
  MagickRelinquishMemory(blob);
  DestroyPixelWand(color);
  DestroyMagickWand(wand);
  // FF C2 is the marker of a progressive frame header. A baseline JPEG has FF C0 instead, so not
  // finding it means that the interlace setting had no effect.
  std::size_t sof = jpeg.find("\xff\xc2");
  EXPECT_NE(sof, std::string::npos) << "not progressive";
  if (sof == std::string::npos) return jpeg;
  // After the 2 marker bytes come 2 length bytes and 1 precision byte, so the height is at 5 and
  // the width at 7. Only the stated size changes: the coded data is still that of a 64 x 64
  // picture, which keeps the file small.
  jpeg.replace(sof + 5, 2, be16(height));
  jpeg.replace(sof + 7, 2, be16(width));
  return jpeg;
}

// An uncompressed 8-bit grey TIFF whose one strip holds 64 bytes.
std::string tiff_declaring(std::uint32_t width, std::uint32_t height) {
  // The NUL is added apart because a string literal would end at it. The offset 8 puts the
  // directory straight after this 8-byte header.
  std::string tiff = "II*" + std::string(1, '\0') + le32(8);
  struct Tag {
    std::uint16_t id, type;
    std::uint32_t value;
  } tags[] = {{256, 4, width}, {257, 4, height}, {258, 3, 8},      {259, 3, 1}, {262, 3, 1},
              {273, 4, 200},   {277, 3, 1},      {278, 4, height}, {279, 4, 64}};
  tiff += le16(std::uint16_t(std::size(tags)));
  // One layout serves both types: a 16-bit value written as 32 bits, low byte first, has its two
  // bytes at the front of the field, where a reader of type 3 looks for them.
  for (const auto& t : tags) tiff += le16(t.id) + le16(t.type) + le32(1) + le32(t.value);
  tiff += le32(0);
  // Header, count, nine entries and the closing offset take 8 + 2 + 108 + 4 = 122 bytes. 78 zeros
  // then reach offset 200, where tag 273 puts the strip, and 64 more are the strip itself,
  // whatever size was declared.
  tiff += std::string(200 - tiff.size() + 64, '\0');
  return tiff;
}

// Every group is closed again, so the document is well formed and its depth is the only unusual
// thing about it.
std::string nested_svg(int depth) {
  std::string svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>";
  for (int i = 0; i < depth; ++i) svg += "<g>";
  svg += "<rect width='1' height='1'/>";
  for (int i = 0; i < depth; ++i) svg += "</g>";
  return svg + "</svg>";
}

// Nine entities each name the one before ten times, so a9 stands for 10^9 copies of a three-letter
// word, about 3 GB of text, while the document itself stays tiny. Reading it must not expand the
// chain in full.
std::string billion_laughs_svg() {
  std::string svg = "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a0 'lol'>";
  for (int i = 1; i < 10; ++i) {
    svg += "<!ENTITY a" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) svg += "&a" + std::to_string(i - 1) + ";";
    svg += "'>";
  }
  return svg + "]><svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><text>&a9;</text></svg>";
}

// Fixture for the command tests: one fake app, one state and one folder of files per test, with a
// report line for each call made through run. The base is set up first, because dir is built from
// its root, and torn down last, after the closing app_metadata call has shown that commands are
// still answered.
class HostileInput : public TempDataHome {
 protected:
  void SetUp() override {
    TempDataHome::SetUp();
    dir = root / "files";
    fs::create_directories(dir);
  }
  void TearDown() override {
    // The dispatcher still answers after everything above.
    Answer meta = answer_of(app, state, "app_metadata", Json::object());
    EXPECT_TRUE(meta.ok()) << meta.error;
    EXPECT_EQ(meta.value["name"], "Pelura");
    for (const auto& line : figures) std::cout << "[ figure ] " << line << "\n";
    TempDataHome::TearDown();
  }

  Answer run(const std::string& command, const fs::path& path) {
    Json args = {{"path", path.string()}};
    // The thumbnail command needs a size as well as a path; 120 is used for every call made
    // through here. Tests that want another size call the command directly.
    if (command == "decode_thumbnail_cached") args["maxSize"] = 120;
    Answer a = answer_of(app, state, command, args);
    char line[512];
    // Cuts the report line at 511 characters if the error is long; the answer returned to the test
    // keeps its full text.
    std::snprintf(line, sizeof line, "%-24s %-28s %8.1f ms  %s", command.c_str(), path.filename().c_str(), a.ms,
                  a.ok() ? "answered" : a.error.c_str());
    figures.push_back(line);
    return a;
  }

  FakeApp app;
  AppState state;
  fs::path dir;
  std::vector<std::string> figures;
};

// The commands that open a file by path. Tests that loop over them expect a refusal from each,
// except that read_file_metadata may answer for SVG, AI and ICNS from the file facts alone.
const char* const READERS[] = {"read_file_metadata", "get_image_size", "decode_image_bytes", "decode_thumbnail_cached",
                               "read_file_bytes"};

// Deeply nested and entity-laden SVG never reaches ImageMagick: the record
// keeps its file facts, the size probe answers from librsvg or fails.
TEST_F(HostileInput, SvgDocumentsAreReadByLibrsvgAlone) {
  write_bytes(dir / "nested.svg", nested_svg(1000));
  write_bytes(dir / "laughs.svg", billion_laughs_svg());
  write_bytes(dir / "outside.svg", std::string("<svg xmlns='http://www.w3.org/2000/svg' "
                                               "xmlns:xlink='http://www.w3.org/1999/xlink' viewBox='0 0 30 20'>"
                                               "<image xlink:href='file:///etc/passwd' width='30' height='20'/>"
                                               "<use xlink:href='http://127.0.0.1:9/x.svg#a'/></svg>"));
  write_bytes(dir / "text.svg", std::string("this is not a document"));
  for (const char* name : {"nested.svg", "laughs.svg", "outside.svg", "text.svg"}) {
    // The record must succeed for all four documents, even the one that is plain text: the file's
    // size and time do not depend on its content.
    Answer meta = run("read_file_metadata", dir / name);
    ASSERT_TRUE(meta.ok()) << name << ": " << meta.error;
    EXPECT_EQ(meta.value["size"], fs::file_size(dir / name)) << name;
    EXPECT_TRUE(meta.value["modified"].is_number()) << name;
    EXPECT_TRUE(meta.value["colorSpace"].is_null()) << name;
    Answer size = run("get_image_size", dir / name);
    // Either outcome is accepted, but the two commands have to agree: a size given by the probe
    // must be the one in the record, and a failed probe must go with a null width there.
    if (size.ok()) {
      EXPECT_EQ(size.value["width"], meta.value["imageWidth"]) << name;
      EXPECT_EQ(size.value["height"], meta.value["imageHeight"]) << name;
    } else {
      EXPECT_EQ(size.error, "无法获取图片尺寸") << name;
      EXPECT_TRUE(meta.value["imageWidth"].is_null()) << name;
    }
    EXPECT_TRUE(run("decode_thumbnail_cached", dir / name).ok()) << name;  // passed through as it is
  }
  // The document states no width or height, so the 30 x 20 comes from its viewBox; neither of the
  // outside references has a part in it.
  EXPECT_EQ(run("get_image_size", dir / "outside.svg").value.dump(), R"({"width":30,"height":20})");
  EXPECT_EQ(run("get_image_size", dir / "text.svg").error, "无法获取图片尺寸");
}

// Names ImageMagick would route to its X-screen, PostScript, text, drawing
// script, MSL or URL coders are refused by extension before anything reads them.
TEST_F(HostileInput, UnsupportedExtensionsReachNoReader) {
  const std::pair<const char*, std::string> files[] = {
      {"screen.x", "root"},
      {"page.ps", "%!PS\n(/etc/passwd) (r) file\n"},
      {"notes.txt", "hello"},
      {"draw.mvg", "viewbox 0 0 10 10 image over 0,0 0,0 'text:/etc/passwd'"},
      {"script.msl", "<?xml version='1.0'?><image><read filename='/etc/passwd'/></image>"},
      {"link.url", "http://127.0.0.1:9/x.png"},
  };
  for (const auto& [name, content] : files) {
    write_bytes(dir / name, content);
    // Four commands refuse the same file in their own words: the record adds a prefix, the size
    // probe gives its general failure, and the two decoders answer the bare reason. The texts are
    // compared whole, so a failure from a later stage would not pass for this one.
    EXPECT_EQ(run("read_file_metadata", dir / name).error, "读取图像信息失败: 不支持的文件格式") << name;
    EXPECT_EQ(run("get_image_size", dir / name).error, "无法获取图片尺寸") << name;
    EXPECT_EQ(run("decode_image_bytes", dir / name).error, "不支持的文件格式") << name;
    EXPECT_EQ(run("decode_thumbnail_cached", dir / name).error, "不支持的文件格式") << name;
  }
}

// The process-wide policy opens exactly the viewer's raster coders.
TEST(MagickPolicy, OnlyTheViewersRasterCodersAreOpen) {
  const ImageBytes text = {'r', 'o', 'o', 't', '\n'};
  for (const char* coder : {"X",   "PS",   "EPS",   "PDF",     "TXT",  "TEXT",      "MVG", "MSL",  "URL", "HTTP",
                            "SVG", "MSVG", "LABEL", "CAPTION", "INFO", "EPHEMERAL", "XWD", "MIFF", "PNM", "FITS"}) {
    // The coder is named outright instead of being found from the content, so the same five bytes
    // can be offered to every coder in the list.
    Result<magick::Wand> read = magick::read_first_frame(text, coder);
    EXPECT_FALSE(read) << coder;
    // Any failure would satisfy the check above, such as a coder that cannot parse the text or is
    // not installed. Only the policy's own message shows that the coder is closed.
    EXPECT_NE(read.error().find("not allowed by the security policy"), std::string::npos)
        << coder << ": " << read.error();
  }
  TempDir dir;
  for (const char* coder : {"JPEG", "PNG", "GIF", "WEBP", "BMP", "TIFF", "ICO", "PSD", "HEIC"}) {
    // The file is called just "a" and is overwritten for each coder, so no extension can help the
    // read along. This half guards against a policy that closes too much.
    write_frames(dir / "a", coder, {{6, 4}});
    Result<magick::Wand> read = magick::read_first_frame(read_bytes(dir / "a"), coder);
    ASSERT_TRUE(read) << coder << ": " << read.error();
    EXPECT_EQ(magick::image_width(read->get()), 6u) << coder;
  }
}

// A FIFO with an image's name never blocks a reader: no writer ever comes.
TEST_F(HostileInput, FifosAreRefusedByEveryReader) {
  for (const char* name : {"pipe.dng", "pipe.jpg", "pipe.png", "pipe.psd", "pipe.heic", "pipe.tiff", "pipe.svg",
                           "pipe.ai", "pipe.icns", "pipe.cr3"}) {
    // A plain open for reading waits until some process opens the FIFO for writing, and none does
    // here. A reader that waited would run into the 60 s limit of answer_of, which ends the
    // process.
    ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0);
    const std::string ext = fs::path(name).extension().string();
    for (const char* command : READERS) {
      Answer a = run(command, dir / name);
      if (std::string(command) == "read_file_metadata" && (ext == ".svg" || ext == ".ai" || ext == ".icns")) {
        // These records are file facts only; the FIFO is never opened.
        EXPECT_TRUE(a.ok()) << name << ": " << a.error;
        EXPECT_TRUE(a.value["imageWidth"].is_null()) << name;
      } else {
        EXPECT_FALSE(a.ok()) << command << " " << name;
      }
    }
  }
}

// Each level holds a file and two links to the next level: walked through
// every link, the listing would double with each level (2^19 - 1 paths here).
TEST_F(HostileInput, FolderLinksThatFanOutAreEnteredOncePerListing) {
  // Levels 0 to 18 hold one file each, 19 in all. Level n can be reached by 2^n different link
  // paths, and 2^0 + ... + 2^18 is the 2^19 - 1 named above.
  constexpr int depth = 18;
  std::set<std::string> expected;
  for (int level = 0; level <= depth; ++level) {
    const std::string name = std::to_string(level);
    fs::create_directories(dir / ("L" + name));
    write_bytes(dir / ("L" + name) / (name + ".jpg"), std::string("x"));
    expected.insert(name + ".jpg");
    // The last level gets no links, as there is nothing below it. A target is read relative to the
    // folder that holds the link, so "../L1" inside L0 means its neighbour L1.
    if (level < depth)
      for (const char* link : {"a", "b"})
        fs::create_directory_symlink("../L" + std::to_string(level + 1), dir / ("L" + name) / link);
  }
  // Leads from L9 to the folder that holds all the levels, so the walk can also come back to
  // folders it is already in.
  fs::create_directory_symlink("..", dir / "L9" / "up");  // and a loop back to the top
  Answer listing =
      answer_of(app, state, "list_image_files", {{"directory", (dir / "L0").string()}, {"recursive", true}});
  ASSERT_TRUE(listing.ok()) << listing.error;
  std::set<std::string> names;
  for (const auto& path : listing.value) names.insert(fs::path(path.get<std::string>()).filename().string());
  // The count is checked beside the names because the set merges duplicates: a file listed twice
  // would show only here.
  EXPECT_EQ(listing.value.size(), expected.size());
  EXPECT_EQ(names, expected);
  figures.push_back("list_image_files of a link tree of depth " + std::to_string(depth) + ", two links a level: " +
                    std::to_string(listing.value.size()) + " paths in " + std::to_string(int(listing.ms)) + " ms");
}

TEST_F(HostileInput, ListingsOverTheLengthCapFailWithTheCap) {
  EXPECT_EQ(listing_too_long_text(MAX_LISTED_PATHS), "文件过多: 列表上限为 1000000 个文件");
  for (int i = 0; i < 3; ++i) write_bytes(dir / (std::to_string(i) + ".jpg"), std::string("x"));
  fs::create_directories(dir / "sub");
  for (int i = 0; i < 3; ++i) write_bytes(dir / "sub" / (std::to_string(i) + ".png"), std::string("x"));
  write_bytes(dir / "sub" / "notes.txt", std::string("x"));  // only kept paths count
  // Three .jpg files and three .png files make six kept paths, so a cap of 6 is still met and 5 is
  // exceeded; notes.txt would make seven if it counted. Without recursion only the three at the
  // top are seen, with 3 and 2 as the matching pair of caps.
  EXPECT_EQ(list_image_files_blocking(dir.string(), true, has_supported_extension, 6).value().size(), 6u);
  EXPECT_EQ(list_image_files_blocking(dir.string(), true, has_supported_extension, 5).error(),
            listing_too_long_text(5));
  EXPECT_EQ(list_image_files_blocking(dir.string(), false, has_supported_extension, 3).value().size(), 3u);
  EXPECT_EQ(list_image_files_blocking(dir.string(), false, has_supported_extension, 2).error(),
            listing_too_long_text(2));
}

// Page box 11,585 pt square: its size is read without rendering; a render
// above the pixel budget fails at once.
TEST_F(HostileInput, HugeIllustratorPagesAreMeasuredNotRendered) {
  write_pdf(dir / "huge.ai", 11585, 11585);
  EXPECT_LT(fs::file_size(dir / "huge.ai"), 4096u);
  // A point is 1/72 inch, so 144 DPI doubles each side: 11,585 becomes 23,170. That would be
  // 536,848,900 pixels to render, yet the size is still answered.
  EXPECT_EQ(run("get_image_size", dir / "huge.ai").value.dump(), R"({"width":23170,"height":23170})");
  EXPECT_EQ(run("decode_image_bytes", dir / "huge.ai").error, "Failed to allocate bitmap buffer");
  EXPECT_EQ(run("decode_thumbnail_cached", dir / "huge.ai").error, "无法创建缩略图");
  EXPECT_TRUE(run("read_file_metadata", dir / "huge.ai").ok());

  // Just over the budget at 144 DPI: 8192 x 8193 pixels.
  write_pdf(dir / "over.ai", 4096, 4096.5);
  // 4096.5 points double to 8193, one row of 8192 pixels more than the 8192 x 8192 that the budget
  // allows. The probe reports the size all the same; only rendering is refused.
  EXPECT_EQ(run("get_image_size", dir / "over.ai").value.dump(), R"({"width":8192,"height":8193})");
  EXPECT_EQ(run("decode_image_bytes", dir / "over.ai").error, "Failed to allocate bitmap buffer");
}

TEST(PdfRender, TheBudgetIsExactAtTheRenderResolution) {
  TempDir dir;
  write_pdf(dir / "at.ai", 4096, 4096);
  auto opened = open_pdf_document((dir / "at.ai").string());
  ASSERT_TRUE(opened);
  auto size = pdf_page_pixel_size(*opened, 0, DISPLAY_RENDER_DPI);
  ASSERT_TRUE(size);
  // 4096 points become 8192 pixels, and 8192 x 8192 = 67,108,864 has to be the limit itself. If
  // the limit or the display resolution changes, the page sizes in these tests have to change too.
  EXPECT_EQ(std::uint64_t(size->width) * size->height, MAX_RENDER_PIXELS);
  // Pages are counted from 0, so index 1 is already past the end of this document. The failure has
  // to be reported as a result that names the page.
  EXPECT_EQ(pdf_page_pixel_size(*opened, 1, DISPLAY_RENDER_DPI).error(), "Failed to load page 1");
}

// A sparse file one byte over the limit is refused before any read.
TEST_F(HostileInput, FilesOverTheSizeLimitAreRefusedUnread) {
  const std::string jpeg = progressive_jpeg_declaring(64, 64);
  const std::string too_large = file_too_large_text(MAX_FILE_BYTES + 1, MAX_FILE_BYTES);
  EXPECT_EQ(too_large, "文件过大: 1073741825 字节, 上限为 1073741824 字节 (1 GiB)");
  for (const char* name : {"big.jpg", "big.png", "big.psd", "big.tiff", "big.dng", "big.svg", "big.icns", "big.ai"}) {
    write_bytes(dir / name, jpeg);
    // Growing the file leaves a hole instead of written blocks, so it takes hardly any disk space.
    // It still starts with a readable JPEG, so a refusal has to come from the size and not from
    // the content.
    fs::resize_file(dir / name, MAX_FILE_BYTES + 1);
    const std::string ext = fs::path(name).extension().string();
    for (const char* command : READERS) {
      Answer a = run(command, dir / name);
      // These three records are built from file facts, so they still succeed and state the true
      // size, one byte over the limit.
      if (std::string(command) == "read_file_metadata" && (ext == ".svg" || ext == ".ai" || ext == ".icns")) {
        EXPECT_TRUE(a.ok()) << name << ": " << a.error;
        EXPECT_EQ(a.value["size"], MAX_FILE_BYTES + 1) << name;
        continue;
      }
      ASSERT_FALSE(a.ok()) << command << " " << name;
      // The order of these branches matters. The size probe hides every reason, for SVG too;
      // thumbnails hide it except for SVG; SVG has its own lower cap except when read as plain
      // bytes. What is left must mention the general limit, possibly behind a prefix, hence the
      // search instead of a comparison.
      if (std::string(command) == "get_image_size") EXPECT_EQ(a.error, "无法获取图片尺寸");
      else if (std::string(command) == "decode_thumbnail_cached" && ext != ".svg")
        EXPECT_EQ(a.error, "无法创建缩略图") << name;
      else if (ext == ".svg" && std::string(command) != "read_file_bytes")
        EXPECT_EQ(a.error, file_too_large_text(MAX_FILE_BYTES + 1, MAX_SVG_BYTES)) << command;
      else EXPECT_NE(a.error.find(too_large), std::string::npos) << command << " " << name << ": " << a.error;
    }
    fs::remove(dir / name);
  }
}

TEST(FileSnapshot, TheLimitIsInclusive) {
  TempDir dir;
  write_bytes(dir / "ten", std::string(10, 'x'));
  EXPECT_TRUE(read_file_snapshot((dir / "ten").string(), 10).ok());
  FileSnapshot over = read_file_snapshot((dir / "ten").string(), 9);
  EXPECT_FALSE(over.ok());
  // A refused file leaves nothing behind, so a caller cannot take a part of it for the whole.
  EXPECT_TRUE(over.bytes.empty());
  EXPECT_EQ(over.error_text(), "文件过大: 10 字节, 上限为 9 字节");
}

// Small files whose headers declare more pixels than the budget allows.
void write_pixel_bombs(const fs::path& dir) {
  write_bytes(dir / "progressive.jpg", progressive_jpeg_declaring(16000, 16000));
  // JPEG content under another extension: the name decides the wording of the error, while the
  // 16000 x 16000 in it comes from the JPEG header.
  write_bytes(dir / "progressive.psd", progressive_jpeg_declaring(16000, 16000));
  // 6,082 pixels above the limit of 134,217,728, so that a limit applied only roughly would let it
  // through.
  write_bytes(dir / "just-over.jpg", progressive_jpeg_declaring(11586, 11585));  // 134,223,810 pixels
  write_bytes(dir / "huge.tiff", tiff_declaring(100000, 100000));
  write_bytes(dir / "just-over.tiff", tiff_declaring(11586, 11585));
  // Only 65,536 pixels in all, far below the pixel limit, so it has to be refused for the length
  // of its side.
  write_bytes(dir / "wide.tiff", tiff_declaring(65536, 1));
}

// Outcomes for the bombs above: refused for decoding and thumbnails, their
// declared size reported by the metadata record.
void expect_pixel_bombs_refused(const std::function<Answer(const char*, const fs::path&)>& run, const fs::path& dir) {
  for (const char* name : {"progressive.jpg", "just-over.jpg"}) {
    EXPECT_EQ(run("decode_thumbnail_cached", dir / name).error, "无法创建缩略图") << name;
    Answer meta = run("read_file_metadata", dir / name);
    ASSERT_TRUE(meta.ok()) << name << ": " << meta.error;
    // One bound for both files: their widths are 16000 and 11586. The record reports what the
    // header declares although the picture itself is refused.
    EXPECT_GE(meta.value["imageWidth"].get<std::uint64_t>(), 11586u) << name;
  }
  EXPECT_EQ(run("get_image_size", dir / "progressive.jpg").value.dump(), R"({"width":16000,"height":16000})");
  EXPECT_EQ(run("decode_image_bytes", dir / "progressive.psd").error,
            "PSD 读取失败: 图像过大: 16000 x 16000 像素, 上限为 134217728 像素");
  for (const char* name : {"huge.tiff", "just-over.tiff", "wide.tiff"}) {
    // Only the prefix is compared, because the three files need not fail for the same reason. The
    // full text is checked below for the one that is just over the pixel limit.
    EXPECT_TRUE(starts_with(run("decode_image_bytes", dir / name).error, "TIFF 读取失败: ")) << name;
    EXPECT_EQ(run("decode_thumbnail_cached", dir / name).error, "无法创建缩略图") << name;
  }
  EXPECT_EQ(run("decode_image_bytes", dir / "just-over.tiff").error,
            "TIFF 读取失败: 图像过大: 11586 x 11585 像素, 上限为 134217728 像素");
}

TEST_F(HostileInput, PixelBombsAreRefusedFromTheirHeaders) {
  // Writing the files and judging the outcomes are separate helpers because the next test runs
  // both again in a process without the system policy.
  write_pixel_bombs(dir);
  expect_pixel_bombs_refused([this](const char* c, const fs::path& p) { return run(c, p); }, dir);
}

// The paths of the policy files ImageMagick has read, from its own listing.
std::vector<std::string> system_policy_files() {
  // The library has to be started before its policy list is asked for.
  magick::ensure_magick();
  char* text = nullptr;
  std::size_t length = 0;
  FILE* out = ::open_memstream(&text, &length);
  ExceptionInfo* exception = AcquireExceptionInfo();
  ListPolicyInfo(out, exception);
  DestroyExceptionInfo(exception);
  // The stream's buffer and length are settled only by a flush or close, so text may be read only
  // after this. The buffer was allocated by the C library and is later released with free.
  std::fclose(out);
  std::vector<std::string> paths;
  std::istringstream lines(std::string(text, length));
  std::free(text);
  for (std::string line; std::getline(lines, line);) {
    std::size_t at = line.find("Path: ");
    if (at == std::string::npos) continue;
    // "Path: " is six characters long, so the path starts at at + 6 and runs to the end of the
    // line.
    std::string path = line.substr(at + 6);
    // Keeps absolute paths of files that exist. Entries that name no real file, such as a policy
    // built into the library, are of no use as mount targets.
    if (!path.empty() && path[0] == '/' && fs::exists(path)) paths.push_back(path);
  }
  return paths;
}

// Run again in a private mount namespace where every system policy file is
// an empty policy: the viewer's own limits must hold by themselves.
TEST_F(HostileInput, LimitsHoldWithoutTheSystemPolicy) {
  // The test has two roles. Without the variable it is the parent, which starts this same binary
  // again; with it, it is the child that makes the checks, and the value is the path of a marker
  // file.
  if (const char* marker = std::getenv("PELURA_TEST_POLICY_HIDDEN")) {
    // Written before any check, so the parent can tell a child that ran and failed from one that
    // was never started because the mounts were refused.
    write_bytes(marker, std::string("ran"));
    magick::ensure_magick();
    // Confirms that the mounts took effect. Otherwise the limits read next could come from the
    // system's policy and would prove nothing.
    EXPECT_TRUE(system_policy_files().empty());
    EXPECT_EQ(GetMagickResourceLimit(WidthResource), magick::MAX_IMAGE_SIDE);
    EXPECT_EQ(GetMagickResourceLimit(AreaResource), magick::MAX_IMAGE_PIXELS);
    EXPECT_EQ(GetMagickResourceLimit(MemoryResource), magick::MAX_MEMORY_BYTES);
    EXPECT_EQ(GetMagickResourceLimit(DiskResource), magick::MAX_DISK_BYTES);
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    write_pixel_bombs(dir);
    expect_pixel_bombs_refused([this](const char* c, const fs::path& p) { return run(c, p); }, dir);
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    figures.push_back("peak resident set " + std::to_string(after.ru_maxrss / 1024) + " MiB");
    // Linux gives ru_maxrss in KiB, so this is 512 MiB. It is the highest value since the process
    // began and never falls, which is why the check belongs in a fresh child process.
    EXPECT_LT(after.ru_maxrss, 512 * 1024) << "peak resident set in KiB";
    return;
  }
  std::vector<std::string> policies = system_policy_files();
  if (policies.empty()) GTEST_SKIP() << "this machine has no system policy file";
  const fs::path empty = root / "empty-policy.xml";
  write_bytes(empty, std::string("<policymap/>"));
  const fs::path marker = root / "ran";
  char self[4096] = {};
  // readlink does not end its result with a NUL. The zeroed buffer and the size less one make sure
  // that there is one.
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string script;
  // The steps are joined by &&, so one failed mount stops the chain before the test binary starts,
  // and then no marker is written.
  for (const auto& p : policies) script += "mount --bind '" + empty.string() + "' '" + p + "' && ";
  script += "exec '" + std::string(self) + "' --gtest_filter=HostileInput.LimitsHoldWithoutTheSystemPolicy";
  // unshare -r maps the user to root in a new user namespace and -m gives it mounts of its own, so
  // the bind mounts need no privileges and are not seen outside. The variable in front is what
  // puts the second run into the child's role.
  std::string command = "PELURA_TEST_POLICY_HIDDEN='" + marker.string() + "' MAGICK_CONFIGURE_PATH='" + root.string() +
                        "' unshare -rm sh -c \"" + script + "\"";
  int status = std::system(command.c_str());
  // Looked at before the exit status: without the marker the status is only that of the failed
  // setup, which is a reason to skip and not a failure.
  if (!fs::exists(marker)) GTEST_SKIP() << "no private mount namespace here (unshare -rm failed)";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

// Fills the file system holding `folder` until it has no room left.
void fill_file_system(const fs::path& folder) {
  // Filling goes on with new files until one cannot be opened, so the loop ends only where files
  // run out as well as space. The caller mounts a disk of 256 KiB and 64 inodes for this.
  for (int i = 0;; ++i) {
    int fd = ::open((folder / ("filler-" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;  // no inode left either
    static const std::string block(1 << 16, 'f');
    bool full = false;
    for (;;) {
      ssize_t n = ::write(fd, block.data(), block.size());
      // A short write means that only part of the block fitted and the disk is now full; a
      // negative result means that nothing did. Either way this file is finished and the next one
      // is tried.
      if (n < 0 || n < ssize_t(block.size())) {
        full = true;
        if (n < 0) break;
      }
      if (full) break;
    }
    ::close(fd);
  }
}

// The thumbnail is made, served and not stored when the data disk is full:
// run again on a tiny file system mounted over the data folder.
TEST_F(HostileInput, ThumbnailsAreServedFromAFullDisk) {
  if (const char* mounted = std::getenv("PELURA_TEST_FULL_DISK")) {
    ::setenv("XDG_DATA_HOME", mounted, 1);
    // The fixture worked out its data folder before the variable was changed, so it has to be
    // looked up again to point at the mounted disk.
    data = *app_data_dir();
    // The pictures lie under the test's own root and not on the small disk, so only storing the
    // thumbnail can run out of space.
    write_frames(dir / "a.png", "PNG", {{300, 200}});
    write_frames(dir / "b.png", "PNG", {{300, 200}});
    // Has to come before the disk is filled, since afterwards there would be no room to create the
    // folder.
    ASSERT_TRUE(run("get_thumbnail_cache_stats", dir).ok());  // makes the folder
    fill_file_system(data);
    Answer made = run("decode_thumbnail_cached", dir / "a.png");
    ASSERT_TRUE(made.ok()) << made.error;
    EXPECT_GT(made.bytes, 100u);
    // Not even a partly written file may stay in the cache, where a later request could find it.
    EXPECT_TRUE(fs::is_empty(data / "thumbnails"));
    // No room even for the folder itself.
    fs::remove(data / "thumbnails");
    // Removing the folder gave room back, so the disk is filled a second time before the next
    // request.
    fill_file_system(data);
    made = run("decode_thumbnail_cached", dir / "b.png");
    ASSERT_TRUE(made.ok()) << made.error;
    EXPECT_GT(made.bytes, 100u);
    EXPECT_FALSE(fs::exists(data / "thumbnails"));
    return;
  }
  const fs::path disk = root / "disk";
  fs::create_directories(disk);
  char self[4096] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string command = "PELURA_TEST_FULL_DISK='" + disk.string() + "' unshare -rm sh -c \"mount -t tmpfs -o " +
                        "size=256k,nr_inodes=64 none '" + disk.string() + "' && exec '" + self +
                        "' --gtest_filter=HostileInput.ThumbnailsAreServedFromAFullDisk\" > '" +
                        (root / "out").string() + "' 2>&1";
  int status = std::system(command.c_str());
  std::string out = read_text(root / "out");
  // With neither a pass nor a failure in the output, the second run never got as far as the test,
  // so the mount was refused and the test is skipped. A FAILED line goes on to the check of the
  // exit status.
  if (out.find("[  PASSED  ] 1 test") == std::string::npos && out.find("FAILED") == std::string::npos)
    GTEST_SKIP() << "no private mount namespace here: " << out.substr(0, 200);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

// The command that runs this test binary again with `filter`, under `env`;
// with `hide_policy`, in a private mount namespace where every system
// ImageMagick policy file is an empty policy. Empty when that is not possible.
std::string rerun_command(const fs::path& root, const std::string& filter, const std::string& env, bool hide_policy) {
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return {};
  const std::string run = "exec '" + std::string(self) + "' --gtest_filter=" + filter;
  // exec replaces the shell with the test binary, so the exit status seen by the caller is that of
  // the tests.
  if (!hide_policy) return env + " sh -c \"" + run + "\"";
  std::vector<std::string> policies = system_policy_files();
  if (policies.empty()) return {};
  const fs::path empty = root / "empty-policy.xml";
  write_bytes(empty, std::string("<policymap/>"));
  std::string script;
  for (const auto& p : policies) script += "mount --bind '" + empty.string() + "' '" + p + "' && ";
  return env + " MAGICK_CONFIGURE_PATH='" + root.string() + "' unshare -rm sh -c \"" + script + run + "\"";
}

// A 24 MP photo-like picture (smooth colour with fine grain), written as an
// uncompressed TIFF the way scanners and editors save one.
void write_photo_tiff(const fs::path& path, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
  std::uint32_t grain = 12345;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps at 2^32, which makes this a simple random sequence. The seed is
      // fixed, so the picture is the same in every run.
      grain = grain * 1664525u + 1013904223u;
      std::uint8_t* p = rgb.data() + (std::size_t(y) * width + x) * 3;
      // Each channel adds grain from 0 to 7, taken from three different bit groups. At x = 5999 of
      // 6000 the colour is 254, and 254 + 7 = 261 wraps to 5, so a few of the brightest pixels
      // turn dark; for this purpose that is just more grain.
      p[0] = std::uint8_t(x * 255 / width + (grain >> 29));
      p[1] = std::uint8_t(y * 255 / height + (grain >> 26 & 7));
      p[2] = std::uint8_t((x + y) * 127 / (width + height) + (grain >> 23 & 7));
    }
  auto made = magick::wand_from_pixels(width, height, "RGB", rgb.data(), "black", {"", "", ""});
  ASSERT_TRUE(made) << made.error();
  rgb = {};
  MagickSetImageCompression(made->get(), NoCompression);
  // The "TIFF:" in front names the coder, so the format does not depend on the extension of the
  // path.
  ASSERT_TRUE(MagickWriteImage(made->get(), ("TIFF:" + path.string()).c_str()));
}

// Twelve 24 MP TIFF conversions and eight full-size thumbnails at once: all
// succeed, waiting their turn in the pixel budget, and the host's peak memory
// stays under 1.5 GB, with the system's ImageMagick policy and without it.
TEST_F(HostileInput, ConcurrentHeavyWorkSharesOneBudget) {
  if (std::getenv("PELURA_TEST_CONCURRENT")) {
    const std::uint32_t width = 6000, height = 4000;
    write_photo_tiff(dir / "photo.tif", width, height);
    // An ASSERT inside a helper only leaves the helper, so its failure has to be asked for here to
    // stop the test.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    std::vector<std::pair<std::string, Json>> requests;
    for (int i = 0; i < 12; ++i) {
      // Links give each request a path of its own without writing about 72 MB (6000 x 4000 x 3
      // bytes) again for every one.
      fs::create_hard_link(dir / "photo.tif", dir / ("show-" + std::to_string(i) + ".tif"));
      requests.push_back({"decode_image_bytes", {{"path", (dir / ("show-" + std::to_string(i) + ".tif")).string()}}});
    }
    for (int i = 0; i < 8; ++i) {
      fs::create_hard_link(dir / "photo.tif", dir / ("thumb-" + std::to_string(i) + ".tif"));
      requests.push_back({"decode_thumbnail_cached",
                          {{"path", (dir / ("thumb-" + std::to_string(i) + ".tif")).string()}, {"maxSize", 0}}});
    }
    struct rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    std::vector<std::future<Answer>> answers;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [command, args] : requests)
      answers.push_back(std::async(std::launch::async, [&, command = command, args = args] {
        // Waiting for the budget may take longer than answer_of allows.
        FakeApp own;
        // Each task has its own fake app but shares the state with the others, so the requests
        // meet in the same process-wide budget.
        CommandResult r = call(own, state, command, args);
        Answer a;
        if (r.is_error()) a.error = r.error_text();
        else if (r.data()) a.bytes = r.data()->size();
        return a;
      }));
    std::size_t ok = 0;
    // Answers were added in the order of the requests, so the same index names the command that
    // failed.
    for (std::size_t i = 0; i < answers.size(); ++i) {
      Answer a = answers[i].get();
      EXPECT_TRUE(a.ok()) << requests[i].first << ": " << a.error;
      if (a.ok()) ++ok;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Read before the two extra decodes below, so the peak covers only the concurrent part.
    struct rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    // One of each, decoded again, is the whole picture.
    auto shown = call(app, state, "decode_image_bytes", {{"path", (dir / "show-0.tif").string()}});
    ASSERT_TRUE(shown.data());
    Described d = describe(*shown.data());
    EXPECT_EQ(d.format, "PNG");
    EXPECT_EQ(d.width, width);
    EXPECT_EQ(d.height, height);
    auto thumb =
        call(app, state, "decode_thumbnail_cached", {{"path", (dir / "thumb-0.tif").string()}, {"maxSize", 0}});
    ASSERT_TRUE(thumb.data());
    // A maxSize of 0 asks for the full size, so the thumbnail must be as wide as the photo.
    EXPECT_EQ(describe(*thumb.data()).width, width);
    const long peak_mib = after.ru_maxrss / 1024;
    std::printf(
        "[ figure ] %zu of %zu answered in %.1f s, peak resident set %ld MiB (before %ld MiB), budget %llu MiB "
        "(most held %llu MiB)\n",
        ok, answers.size(), seconds, peak_mib, before.ru_maxrss / 1024,
        static_cast<unsigned long long>(pixel_budget().capacity() >> 20),
        static_cast<unsigned long long>(pixel_budget().peak() >> 20));
    // ru_maxrss is in KiB, so 1,500,000,000 bytes are turned into 1,464,843 KiB.
    EXPECT_LT(after.ru_maxrss, 1500l * 1000 * 1000 / 1024) << "peak resident set in KiB";
    return;
  }
  for (bool hide_policy : {false, true}) {
    const std::string command =
        rerun_command(root, "HostileInput.ConcurrentHeavyWorkSharesOneBudget", "PELURA_TEST_CONCURRENT=1", hide_policy);
    // An empty command means that this variant cannot be run here, for example because there is no
    // system policy file to hide.
    if (command.empty()) continue;
    const fs::path out = root / "out";
    int status = std::system((command + " > '" + out.string() + "' 2>&1").c_str());
    const std::string text = read_text(out);
    const std::string what = hide_policy ? "without the system policy: " : "with the system policy: ";
    // Only the variant with mounts may end without starting the test. For the plain one, a missing
    // RUN line is not excused and goes on to the check of the exit status.
    if (hide_policy && text.find("[ RUN      ]") == std::string::npos) {
      figures.push_back(what + "no private mount namespace here");
      continue;
    }
    for (std::size_t at = text.find("[ figure ] "); at != std::string::npos; at = text.find("[ figure ] ", at + 1)) {
      // "[ figure ] " is 11 characters long, so the text starts at at + 11 and ends before the
      // next newline.
      std::string line = text.substr(at + 11, text.find('\n', at) - at - 11);
      // The second run prints a figure for each of its own report lines too; only the one with the
      // peak memory is passed on.
      if (line.find("peak resident set") != std::string::npos) figures.push_back(what + line);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << text;
  }
}

// 1,078 bytes: a run-length BMP header and its palette, declaring 11,585 x
// 11,585 pixels (just under the pixel limit) and holding none. Reading it
// takes the whole image's memory, so it waits for and holds its share of
// the budget like any large picture.
TEST_F(HostileInput, ATinyBmpDeclaringAHugeImageHoldsItsShareOfTheBudget) {
  const std::uint32_t side = 11585;
  // A 14-byte file header, 40 bytes of image header and 256 palette entries of 4 bytes make 1078.
  // That is both the file's size and the offset of the pixel data, so the data would begin exactly
  // where the file ends.
  std::string bmp = "BM" + le32(1078) + le32(0) + le32(1078);
  bmp += le32(40) + le32(side) + le32(side) + le16(1) + le16(8) + le32(1 /* RLE8 */) + le32(0) + le32(2835) +
         le32(2835) + le32(256) + le32(0);
  for (int i = 0; i < 256; ++i) bmp += std::string{char(i), char(i), char(i), '\0'};
  ASSERT_EQ(bmp.size(), 1078u);
  write_bytes(dir / "tiny.bmp", bmp);
  // 11,585 x 11,585 is 134,212,225 pixels, multiplied in 64 bits because the byte count can pass
  // 32. The share is capped at the whole budget, as no more than that can be held.
  const std::uint64_t share =
      std::min<std::uint64_t>(std::uint64_t(side) * side * magick::pixel_bytes(), pixel_budget().capacity());
  // The budget's peak shows a lease however briefly it was held (a policy
  // that refuses the memory ends the read at once).
  pixel_budget().restart_peak();
  Answer thumb = run("decode_thumbnail_cached", dir / "tiny.bmp");
  if (!thumb.ok()) {
    EXPECT_EQ(thumb.error, "无法创建缩略图");  // a system policy may refuse that much memory
  }
  const std::uint64_t held = pixel_budget().peak();
  figures.push_back("most of the budget held " + std::to_string(held >> 20) + " MiB");
  EXPECT_GE(held, share);
  // The share has to be given back whether the thumbnail was made or refused; otherwise later work
  // would wait for it.
  EXPECT_EQ(pixel_budget().in_use(), 0u);
}

// Content decides among the raster coders: a PNG, WebP or HEIC named .jpg
// gets its thumbnail, size and record; text named .jpg is no image at all.
TEST_F(HostileInput, MislabelledFilesAreReadByTheirContent) {
  write_frames(dir / "png.jpg", "PNG", {{30, 20}});
  write_frames(dir / "webp.jpg", "WEBP", {{30, 20}});
  write_frames(dir / "heic.jpg", "HEIC", {{30, 20}});
  write_frames(dir / "jpeg.png", "JPEG", {{30, 20}});
  write_frames(dir / "tiff.psd", "TIFF", {{30, 20}});
  for (const char* name : {"png.jpg", "webp.jpg", "heic.jpg", "jpeg.png", "tiff.psd"}) {
    Answer thumb = run("decode_thumbnail_cached", dir / name);
    EXPECT_TRUE(thumb.ok() && thumb.bytes > 0) << name << ": " << thumb.error;
    EXPECT_EQ(run("get_image_size", dir / name).value.dump(), R"({"width":30,"height":20})") << name;
    Answer meta = run("read_file_metadata", dir / name);
    ASSERT_TRUE(meta.ok()) << name << ": " << meta.error;
    EXPECT_EQ(meta.value["imageWidth"], 30) << name;
    EXPECT_EQ(meta.value["imageHeight"], 20) << name;
  }
  write_bytes(dir / "text.jpg", std::string("just some words, not a picture"));
  // Starts with a valid GIF signature but holds only zeros after it, so the file is recognised and
  // still has no picture to read.
  write_bytes(dir / "empty.gif", std::string("GIF89a") + std::string(20, '\0'));
  write_bytes(dir / "nothing.jpg", std::string());
  // All three files fail in the same words, whether the content is unknown, recognised but empty
  // of any picture, or missing altogether.
  for (const char* name : {"text.jpg", "empty.gif", "nothing.jpg"}) {
    EXPECT_EQ(run("get_image_size", dir / name).error, "无法获取图片尺寸") << name;
    EXPECT_TRUE(starts_with(run("read_file_metadata", dir / name).error, "读取图像信息失败: ")) << name;
    EXPECT_EQ(run("decode_thumbnail_cached", dir / name).error, "无法创建缩略图") << name;
  }
}

// A NUL ends the path for the system, so "secret\0.jpg" would read "secret"
// under an image's extension. Every command that takes a path refuses it.
TEST_F(HostileInput, PathsHoldingANulAreRefusedByEveryCommand) {
  write_bytes(dir / "secret", std::string("root:x:0:0:root:/root:/bin/sh\n"));
  write_bytes(dir / "screen.x", std::string("root"));
  open_window(app, "main");
  // The lengths are given because a string made from a plain literal would stop at the NUL:
  // "\0.jpg" is 5 characters, the NUL and four more.
  const std::string nul_paths[] = {
      (dir / "secret").string() + std::string("\0.jpg", 5), (dir / "screen.x").string() + std::string("\0.tif", 5),
      (dir / "secret").string() + std::string("\0.svg", 5), dir.string() + std::string("\0", 1)};
  struct Case {
    const char* command;
    // The name of the argument that holds the path. It differs between commands and appears in the
    // error, so the expected text is built from it.
    const char* key;
    Json extra;
  } cases[] = {
      {"read_file_bytes", "path", Json::object()},
      {"path_is_directory", "path", Json::object()},
      {"get_image_size", "path", Json::object()},
      {"read_file_metadata", "path", Json::object()},
      {"decode_image_bytes", "path", Json::object()},
      {"decode_thumbnail_cached", "path", {{"maxSize", 120}}},
      {"reveal_in_thumbnail_cache", "path", Json::object()},
      {"add_recent_item", "path", {{"isDirectory", false}}},
      {"remove_recent_item", "path", Json::object()},
      {"copy_file_to_clipboard", "path", Json::object()},
      {"copy_path_to_clipboard", "path", Json::object()},
      {"open_in_default_app", "path", Json::object()},
      {"get_apps_for_file", "path", Json::object()},
      {"open_with_app", "path", {{"bundleId", "x"}}},
      {"watch_directory", "path", {{"label", "main"}, {"recursive", false}}},
      {"list_image_files", "directory", {{"recursive", true}}},
      {"open_main_window", "openPath", {{"isDirectory", false}}},
  };
  for (const auto& path : nul_paths) {
    for (const auto& c : cases) {
      Json args = c.extra;
      args[c.key] = path;
      Answer a = answer_of(app, state, c.command, args);
      // The refusal names the argument and the command, which shows that it happens while the
      // arguments are read. The checks after the loops confirm that no command left a thumbnail, a
      // recent item, an event, a window or a watch behind.
      EXPECT_EQ(a.error, std::string("invalid args `") + c.key + "` for command `" + c.command +
                             "`: invalid value: a path holding a NUL character, expected a path")
          << c.command;
    }
  }
  EXPECT_FALSE(fs::exists(data / "thumbnails")) << "a thumbnail was stored";
  EXPECT_FALSE(fs::exists(data / "recent_items.json"));
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(app.windows.size(), 1u);
  EXPECT_TRUE(state.watch.entries.empty());
  // The same names without the NUL are still read as usual.
  EXPECT_EQ(run("decode_image_bytes", dir / "secret").error, "无法识别文件扩展名");
}

// SVG is passed to the page and the thumbnail cache as it is, so its own
// cap holds wherever it is read, not only for its size.
TEST_F(HostileInput, SvgOverItsCapIsRefusedByEveryReader) {
  const std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='30' height='20'>";
  const std::string tail = "</svg>";
  // Padded with spaces to exactly the cap of 67,108,864 bytes while staying a well-formed
  // document, which shows that the limit itself is still allowed.
  std::string at_cap = head + std::string(MAX_SVG_BYTES - head.size() - tail.size(), ' ') + tail;
  write_bytes(dir / "at.svg", at_cap);
  at_cap.clear();
  Answer decoded = run("decode_image_bytes", dir / "at.svg");
  EXPECT_TRUE(decoded.ok()) << decoded.error;
  EXPECT_EQ(decoded.bytes, MAX_SVG_BYTES);
  EXPECT_EQ(run("decode_thumbnail_cached", dir / "at.svg").bytes, MAX_SVG_BYTES);
  fs::remove(dir / "at.svg");
  // Clears what the accepted file may have stored, so that anything found at the end must come
  // from the refused one.
  fs::remove_all(data / "thumbnails");

  write_bytes(dir / "over.svg", head);
  // Grown with zeros to one byte over the cap. The document is never closed, so a reader that went
  // on to parse it would give a different error from the one expected.
  fs::resize_file(dir / "over.svg", MAX_SVG_BYTES + 1);
  const std::string too_large = file_too_large_text(MAX_SVG_BYTES + 1, MAX_SVG_BYTES);
  EXPECT_EQ(too_large, "文件过大: 67108865 字节, 上限为 67108864 字节 (64 MiB)");
  EXPECT_EQ(run("decode_image_bytes", dir / "over.svg").error, too_large);
  EXPECT_EQ(run("decode_thumbnail_cached", dir / "over.svg").error, too_large);
  EXPECT_EQ(run("get_image_size", dir / "over.svg").error, "无法获取图片尺寸");
  EXPECT_TRUE(run("read_file_metadata", dir / "over.svg").ok());
  EXPECT_FALSE(fs::exists(data / "thumbnails") && !fs::is_empty(data / "thumbnails"));
}

// 1 x 14,400,000 points: 2 x 28,800,000 pixels at 144 DPI, under the pixel
// budget but over what any coder takes a side. Refused from the page box.
TEST_F(HostileInput, TallThinIllustratorPagesAreRefusedBeforeRendering) {
  write_pdf(dir / "tall.ai", 1, 14400000);
  // 32,768 points become 65,536 pixels, one more than the 65,535 accepted in the test below.
  write_pdf(dir / "wide.ai", 32768, 1);  // 65,536 x 2
  EXPECT_EQ(run("get_image_size", dir / "tall.ai").value.dump(), R"({"width":2,"height":28800000})");
  for (const char* name : {"tall.ai", "wide.ai"}) {
    Answer decoded = run("decode_image_bytes", dir / name);
    EXPECT_EQ(decoded.error, "Failed to allocate bitmap buffer") << name;
    // The same error could also come after a long attempt at rendering, so the time is what shows
    // that the page was turned down beforehand.
    EXPECT_LT(decoded.ms, 2000) << name << " was rendered";
  }
  EXPECT_EQ(run("decode_thumbnail_cached", dir / "tall.ai").error, "无法创建缩略图");
}

TEST(PdfRender, TheSidesAreCheckedAtTheRenderResolution) {
  TempDir dir;
  write_pdf(dir / "a.ai", 1, 14400000);
  auto opened = open_pdf_document((dir / "a.ai").string());
  ASSERT_TRUE(opened);
  EXPECT_EQ(render_pdf_page(*opened, 0, DISPLAY_RENDER_DPI).error(), "Failed to allocate bitmap buffer");
  // At half the display resolution the page is still 14,400,000 pixels tall, so the lower one must
  // refuse it as well.
  EXPECT_EQ(render_pdf_page(*opened, 0, THUMBNAIL_RENDER_DPI).error(), "Failed to allocate bitmap buffer");
  write_pdf(dir / "b.ai", 1, 65535);  // 1 x 65,535 at 72 DPI
  auto edge = open_pdf_document((dir / "b.ai").string());
  ASSERT_TRUE(edge);
  auto page = render_pdf_page(*edge, 0, THUMBNAIL_RENDER_DPI);
  ASSERT_TRUE(page) << page.error();
  EXPECT_EQ(page->height, 65535);
}

TEST_F(HostileInput, ReadFileBytesAnswersTheBytesAsTheyAre) {
  std::string content(16u << 20, '\0');
  // Scatters byte values over the whole range, starting with 00 and 9E, so NULs and bytes that are
  // not valid text occur throughout. A path that treated the content as a string would change or
  // cut it.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 2654435761u >> 24);
  write_bytes(dir / "data.bin", content);
  CommandResult r = call(app, state, "read_file_bytes", {{"path", (dir / "data.bin").string()}});
  ASSERT_EQ(r.kind(), CommandResult::Kind::Bytes) << r.error_text();
  // Has to hold before the memory comparison, which reads as many bytes from the answer as the
  // original has.
  ASSERT_EQ(r.data()->size(), content.size());
  EXPECT_EQ(std::memcmp(content.data(), r.data()->data(), content.size()), 0);
}

TEST(SvgFacts, SizeFromWidthAndHeightOrTheViewBox) {
  auto size = [](const std::string& svg) { return svg_pixel_size(ImageBytes(svg.begin(), svg.end())); };
  const std::string ns = "xmlns='http://www.w3.org/2000/svg'";
  struct Case {
    std::string svg;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> expected;
  } cases[] = {
      {"<svg " + ns + " width='120' height='80'/>", std::pair{120u, 80u}},
      {"<svg " + ns + " width='1in' height='0.5in'/>", std::pair{96u, 48u}},
      {"<svg " + ns + " viewBox='0 0 300 150'/>", std::pair{300u, 150u}},
      {"<svg " + ns + " width='100%' height='100%' viewBox='0 0 40.4 20.6'/>", std::pair{40u, 21u}},
      {"<svg " + ns + "/>", std::nullopt},
      {"<svg " + ns + " width='0' height='10'/>", std::nullopt},
      {"<svg " + ns + " width='10' height='10'>", std::nullopt},  // not well formed
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = size(c.svg);
    // Stops at the first case that disagrees about having a size at all, so both values exist
    // wherever they are read below. The cases fix the rules: an inch is 96 pixels, percentages
    // give way to the viewBox, 40.4 and 20.6 round to 40 and 21, and a zero side means no size.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.svg;
    if (got) {
      EXPECT_EQ(std::pair(got->width, got->height), *c.expected) << c.svg;
    }
  }
}

}  // namespace

// A 347-byte TIFF-based RAW whose header brings the system's RAW parser
// itself down: every reader answers, under a DNG name and another RAW name,
// and none shows or thumbnails it. (Measuring and reading its facts may go on
// to the TIFF reader.)
TEST_F(HostileInput, ARawHeaderThatCrashesTheParserIsAnErrorForEveryReader) {
  const fs::path source = fs::path(PELURA_FIXTURES_DIR) / "raw" / "parser_crash.dng";
  for (const char* name : {"crash.dng", "crash.nef"}) {
    fs::copy_file(source, dir / name);
    for (const char* command : {"decode_image_bytes", "decode_thumbnail_cached"}) {
      Answer a = run(command, dir / name);
      EXPECT_FALSE(a.ok()) << command << " " << name;
    }
    // The answers are dropped on purpose, since success and failure are both accepted for these
    // three. What counts is that each call returns and that the process is still there for the
    // check in TearDown.
    for (const char* command : {"read_file_metadata", "get_image_size", "read_file_bytes"}) run(command, dir / name);
  }
}
