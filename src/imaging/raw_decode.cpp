/*
 * Runs LibRaw on a camera RAW to get one of three things: a developed raster, the embedded preview
 * with the picture's size and orientation, or the size alone. Each read makes its own LibRaw
 * object and opens it through a helper that first has the header parsed in a child process, so the
 * parser runs here only after that. Opening must succeed before sizes, thumbnail or pixels are
 * asked for, and LibRaw's codes leave as failure text or as no value. A JPEG preview then passes
 * through a segment rewriter that swaps its Exif data for one orientation tag, without touching
 * the compressed picture.
 */
#include "imaging/raw_decode.h"
#include "core/host_texts.h"
#include "imaging/raw_probe.h"

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

namespace pelura {
namespace {

// A header that brings the parser down reads as damaged data.
int open_raw(LibRaw& raw, const ImageBytes& file_bytes) {
  // Answered before the probe, so an empty buffer costs no child process.
  if (file_bytes.empty()) return LIBRAW_FILE_UNSUPPORTED;
  if (!raw_header_survives(file_bytes)) return LIBRAW_DATA_ERROR;
  // LibRaw only reads the buffer; its signature lacks the const.
  return raw.open_buffer(const_cast<std::uint8_t*>(file_bytes.data()), file_bytes.size());
}

int open_raw_file(LibRaw& raw, const std::string& path) {
  if (!raw_file_header_survives(path)) return LIBRAW_DATA_ERROR;
  return raw.open_file(path.c_str());
}

// The file's bytes, or else its path.
Result<Raster> develop(const ImageBytes& file_bytes, const std::string& path, bool half_size) {
  auto raw = std::make_unique<LibRaw>();
  raw->imgdata.params.half_size = half_size ? 1 : 0;
  raw->imgdata.params.use_camera_wb = 1;
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.output_color = 1;  // sRGB
  // An empty path selects the bytes; with both empty, open_raw answers LIBRAW_FILE_UNSUPPORTED.
  int rc = path.empty() ? open_raw(*raw, file_bytes) : open_raw_file(*raw, path);
  // LibRaw needs open, unpack and process in this order. Each step runs only after a success, so
  // rc keeps the first failure for the text below.
  if (rc == LIBRAW_SUCCESS) rc = raw->unpack();
  if (rc == LIBRAW_SUCCESS) rc = raw->dcraw_process();
  if (rc != LIBRAW_SUCCESS) return Failure{libraw_strerror(rc)};
  int err = LIBRAW_SUCCESS;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&err);
  // A null image with err still at success gets the unspecified error, so the failure text never
  // reads as a success.
  if (image == nullptr) return Failure{libraw_strerror(err == LIBRAW_SUCCESS ? LIBRAW_UNSPECIFIED_ERROR : err)};
  // The copy below takes the data as 8-bit rows without padding, so the size must match exactly:
  // 6000 x 4000 in 3 colours is 72,000,000 bytes. The cast comes first so the product is computed
  // in size_t.
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1) ||
      image->width == 0 || image->height == 0 ||
      image->data_size != std::size_t(image->width) * image->height * image->colors) {
    LibRaw::dcraw_clear_mem(image);
    return Failure{"unexpected image layout from the RAW reader"};
  }
  // The raster takes its own copy because the image is LibRaw's allocation, given back on the next
  // line.
  Raster raster{image->width, image->height, image->colors,
                std::vector<std::uint8_t>(image->data, image->data + image->data_size)};
  LibRaw::dcraw_clear_mem(image);
  return raster;
}

// LibRaw's flip (dcraw's "50132467" mapping of EXIF values) back to EXIF.
int exif_orientation_of_flip(int flip) {
  // Indexed by flip: EXIF 8 is looked up in dcraw's string at 8 & 7 = 0, which gives flip 5, and
  // EXIF[5] is 8 again. A flip outside 0 to 7 counts as upright.
  static constexpr int EXIF[8] = {1, 2, 4, 3, 5, 8, 6, 7};
  return flip >= 0 && flip < 8 ? EXIF[flip] : 1;
}

}  // namespace

Result<Raster> develop_raw(const ImageBytes& file_bytes) { return develop(file_bytes, {}, false); }

Result<Raster> develop_raw_half_size(const std::string& path) { return develop({}, path, true); }

Result<RawThumbnailSource> read_raw_thumbnail_source(const std::string& path) {
  RawThumbnailSource out;
  auto raw = std::make_unique<LibRaw>();
  int rc = open_raw_file(*raw, path);
  if (rc != LIBRAW_SUCCESS) return Failure{libraw_strerror(rc)};
  // Works out the output size from the header alone; iwidth and iheight are read only after it.
  raw->adjust_sizes_info_only();
  const auto& s = raw->imgdata.sizes;
  if (s.iwidth == 0 || s.iheight == 0) return Failure{"the RAW file has no image size"};
  // adjust_sizes_info_only has already turned iwidth and iheight.
  out.width = s.iwidth;
  out.height = s.iheight;
  out.orientation = exif_orientation_of_flip(s.flip);
  // From here on a problem is no failure: size and orientation stand, and preview stays none.
  if (raw->unpack_thumb() != LIBRAW_SUCCESS) return out;
  const libraw_thumbnail_t& t = raw->imgdata.thumbnail;
  if (!t.thumb || t.tlength == 0) return out;
  if (t.tformat == LIBRAW_THUMBNAIL_JPEG) {
    out.preview = RawThumbnailSource::Preview::jpeg;
  } else if (t.tformat == LIBRAW_THUMBNAIL_BITMAP && t.tcolors == 3 && t.twidth > 0 && t.theight > 0 &&
             t.tlength == std::size_t(t.twidth) * t.theight * 3) {
    out.preview = RawThumbnailSource::Preview::rgb;
  } else {
    return out;
  }
  // Copied because the thumbnail belongs to raw, which is destroyed on return.
  out.preview_bytes.assign(t.thumb, t.thumb + t.tlength);
  out.preview_width = t.twidth;
  out.preview_height = t.theight;
  return out;
}

Result<ImageBytes> jpeg_with_orientation(const ImageBytes& jpeg, int orientation) {
  const std::size_t n = jpeg.size();
  if (n < 4 || jpeg[0] != 0xff || jpeg[1] != 0xd8) return Failure{"not a JPEG"};
  ImageBytes out = {0xff, 0xd8};
  out.reserve(n + 64);
  bool tagged = false;
  auto tag = [&] {
    // Called for each segment but writes at most once; orientation 1 and values outside 1 to 8 add
    // no tag.
    if (tagged || orientation < 2 || orientation > 8) return;
    tagged = true;
    // Little-endian TIFF header, one IFD with the orientation entry alone.
    static constexpr std::uint8_t head[] = {0xff, 0xe1, 0x00, 0x22, 'E', 'x', 'i',  'f',  0, 0, 'I', 'I', 42, 0,
                                            8,    0,    0,    0,    1,   0,   0x12, 0x01, 3, 0, 1,   0,   0,  0};
    out.insert(out.end(), std::begin(head), std::end(head));
    // The value padded to four bytes, then a zero offset for no further IFD. With the head this
    // makes 36 bytes: the marker's 2 and the 0x22 = 34 its length field states.
    const std::uint8_t value[] = {std::uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), std::begin(value), std::end(value));
  };
  std::size_t at = 2;
  for (;;) {
    while (at < n && jpeg[at] == 0xff && at + 1 < n && jpeg[at + 1] == 0xff) ++at;  // fill bytes
    // Also ends the walk when the data runs out before a scan is found.
    if (at + 4 > n || jpeg[at] != 0xff) return Failure{"malformed JPEG segments"};
    const std::uint8_t marker = jpeg[at + 1];
    // These markers carry no length field, so the two bytes after them must not be read as one.
    if (marker == 0xd8 || marker == 0xd9 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
      return Failure{"malformed JPEG segments"};
    const std::size_t length = (std::size_t(jpeg[at + 2]) << 8) | jpeg[at + 3];
    // The length counts its own two bytes: 00 10 is 16, and the segment takes 18 with its marker.
    // The bounds check keeps the copies below inside the buffer.
    if (length < 2 || at + 2 + length > n) return Failure{"malformed JPEG segments"};
    // JFIF's APP0 stays first; the tag goes before anything else.
    if (marker != 0xe0) tag();
    // Compressed data follows the scan header and cannot be walked by lengths, so the rest is
    // copied as it is.
    if (marker == 0xda) {
      out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
      return out;
    }
    // Length 8 covers the length field and the six identifier bytes, which keeps the comparison in
    // bounds. Other APP1 data, such as XMP, has another identifier and is kept.
    const bool exif =
        marker == 0xe1 && length >= 8 &&
        std::equal(jpeg.begin() + std::ptrdiff_t(at + 4), jpeg.begin() + std::ptrdiff_t(at + 10), "Exif\0\0");
    if (!exif) out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.begin() + std::ptrdiff_t(at + 2 + length));
    at += 2 + length;
  }
}

Result<ImageBytes> raw_preview_jpeg(const std::string& path) {
  auto source = read_raw_thumbnail_source(path);
  if (!source) return prefixed(read_failed_prefix("RAW"), source.failure());
  if (source->preview != RawThumbnailSource::Preview::jpeg) return failure_of(kNoRawPreview);
  auto out = jpeg_with_orientation(source->preview_bytes, source->orientation);
  if (!out) return failure_of(kNoRawPreview);
  return out;
}

namespace {

// Expects raw to have been opened successfully; shared by the readers from bytes and from a file.
std::optional<ImageSize> opened_size(LibRaw& raw, bool oriented) {
  raw.adjust_sizes_info_only();
  const auto& s = raw.imgdata.sizes;
  if (s.iwidth == 0 || s.iheight == 0) return std::nullopt;
  // adjust_sizes_info_only has already turned iwidth and iheight.
  bool unturn = !oriented && (s.flip & 4) != 0;
  // Bit 4 of flip means the sides were swapped. A 6000 x 4000 picture with flip 6 arrives as 4000
  // x 6000 and is swapped back when the stored size is wanted.
  return ImageSize{unturn ? s.iheight : s.iwidth, unturn ? s.iwidth : s.iheight};
}

}  // namespace

std::optional<ImageSize> raw_image_size(const ImageBytes& file_bytes, bool oriented) {
  auto raw = std::make_unique<LibRaw>();
  if (open_raw(*raw, file_bytes) != LIBRAW_SUCCESS) return std::nullopt;
  return opened_size(*raw, oriented);
}

std::optional<ImageSize> raw_image_size_of_file(const std::string& path) {
  auto raw = std::make_unique<LibRaw>();
  if (open_raw_file(*raw, path) != LIBRAW_SUCCESS) return std::nullopt;
  return opened_size(*raw, true);
}

}  // namespace pelura
