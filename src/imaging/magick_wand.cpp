#include "imaging/magick_wand.h"
#include "core/host_texts.h"

#include <wand/MagickWand.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace pelura::magick {
namespace {

// The raster coders the viewer reads (and JPEG and PNG, which it writes),
// with their aliases in the same modules. Everything else is closed: coders
// that run programs, fetch URLs, read other files, grab the X display or draw
// text from a file's content never load.
constexpr const char* ALLOWED_CODERS[] = {"JPEG",  "JPG",    "PNG",   "PNG8", "PNG24", "PNG32", "PNG48", "PNG64",
                                          "PNG00", "GIF",    "GIF87", "WEBP", "BMP",   "BMP2",  "BMP3",  "TIFF",
                                          "TIF",   "TIFF64", "ICO",   "ICON", "PSD",   "PSB",   "HEIC"};

// Only the coders the system's own policy still allows are opened, so a
// machine's stricter policy keeps its say.
std::string security_policy() {
  std::string allowed;
  for (const char* coder : ALLOWED_CODERS) {
    if (IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder) == MagickFalse) continue;
    allowed += allowed.empty() ? "" : ",";
    allowed += coder;
  }
  std::string policy = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="filter" rights="none" pattern="*"/>
  <policy domain="path" rights="none" pattern="@*"/>
  <policy domain="module" rights="none" pattern="*"/>
  <policy domain="coder" rights="none" pattern="*"/>
)";
  if (!allowed.empty()) {
    policy += R"(  <policy domain="module" rights="read|write" pattern="{)" + allowed + R"(}"/>
  <policy domain="coder" rights="read|write" pattern="{)" +
              allowed + R"(}"/>
)";
  }
  return policy + "</policymap>";
}

// The limits hold without any policy file; a system policy can only lower
// them. No time limit: ImageMagick 6 ends the whole process when it is hit.
void set_limits() {
  MagickSetResourceLimit(WidthResource, MAX_IMAGE_SIDE);
  MagickSetResourceLimit(HeightResource, MAX_IMAGE_SIDE);
  MagickSetResourceLimit(AreaResource, MAX_IMAGE_PIXELS);
  MagickSetResourceLimit(MemoryResource, MAX_MEMORY_BYTES);
  MagickSetResourceLimit(MapResource, MAX_MAP_BYTES);
  MagickSetResourceLimit(DiskResource, MAX_DISK_BYTES);
  MagickSetResourceLimit(ListLengthResource, MAX_LIST_LENGTH);
}

// False when ImageMagick refused the policy; every read then fails closed.
bool policy_in_force = false;

void set_up() {
  if (IsMagickWandInstantiated() == MagickFalse) MagickWandGenesis();
  ExceptionInfo* exception = AcquireExceptionInfo();
  policy_in_force = SetMagickSecurityPolicy(security_policy().c_str(), exception) != MagickFalse &&
                    IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, "MVG") == MagickFalse;
  DestroyExceptionInfo(exception);
  set_limits();
}

std::string take_text(char* text) {
  std::string out = text ? text : "";
  if (text) RelinquishMagickMemory(text);
  return out;
}

// Same form as MagickGetException gives: "reason (description)".
std::string exception_info_text(const ExceptionInfo* exception) {
  std::string out;
  if (exception->reason) out = GetLocaleExceptionMessage(exception->severity, exception->reason);
  if (exception->description) {
    out += " (";
    out += GetLocaleExceptionMessage(exception->severity, exception->description);
    out += ")";
  }
  return out;
}

}  // namespace

void ensure_magick() {
  static std::once_flag once;
  std::call_once(once, set_up);
}

std::uint64_t pixel_bytes() { return 4 * sizeof(Quantum); }

std::uint64_t pixel_cache_room() {
  ensure_magick();
  const std::uint64_t memory = GetMagickResourceLimit(MemoryResource), map = GetMagickResourceLimit(MapResource);
  return memory > UINT64_MAX - map ? UINT64_MAX : memory + map;
}

void WandDeleter::operator()(MagickWand* wand) const {
  MagickClearException(wand);
  DestroyMagickWand(wand);
}

void PixelWandDeleter::operator()(PixelWand* wand) const {
  PixelClearException(wand);
  DestroyPixelWand(wand);
}

Wand new_wand() {
  ensure_magick();
  return Wand(NewMagickWand());
}

Pixel new_pixel_wand() {
  ensure_magick();
  return Pixel(NewPixelWand());
}

std::string exception_text(MagickWand* wand) {
  ExceptionType severity;
  return take_text(MagickGetException(wand, &severity));
}

std::string pixel_exception_text(PixelWand* wand) {
  ExceptionType severity;
  return take_text(PixelGetException(wand, &severity));
}

namespace {

struct ReadSetup {
  ImageInfo* info = AcquireImageInfo();
  ExceptionInfo* exception = AcquireExceptionInfo();
  ReadSetup(const char* coder, bool ping) {
    // An explicit coder is taken as given; the content is never sniffed here.
    std::snprintf(info->magick, sizeof info->magick, "%s", coder);
    info->affirm = MagickTrue;
    info->scene = 0;
    info->number_scenes = 1;
    info->ping = ping ? MagickTrue : MagickFalse;
  }
  ~ReadSetup() {
    DestroyExceptionInfo(exception);
    DestroyImageInfo(info);
  }
};

}  // namespace

Status check_pixel_budget(const ImageBytes& bytes, const char* coder) {
  ensure_magick();
  if (!policy_in_force) return Failure{"the ImageMagick security policy could not be set"};
  ReadSetup setup(coder, true);
  Image* images = PingBlob(setup.info, bytes.data(), bytes.size(), setup.exception);
  if (images == nullptr) return {};  // the read that follows reports why
  const std::size_t width = images->columns, height = images->rows;
  DestroyImageList(images);
  if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
      std::uint64_t(width) * std::uint64_t(height) > MAX_IMAGE_PIXELS)
    return Failure{image_too_large_text(width, height, MAX_IMAGE_PIXELS), ErrorKind::too_large};
  return {};
}

std::pair<std::uint64_t, std::uint64_t> declared_size(const ImageBytes& bytes, const char* coder) {
  ensure_magick();
  if (!policy_in_force || bytes.empty()) return {0, 0};
  ReadSetup setup(coder, true);
  Image* images = PingBlob(setup.info, bytes.data(), bytes.size(), setup.exception);
  if (images == nullptr) return {0, 0};
  std::pair<std::uint64_t, std::uint64_t> size{images->columns, images->rows};
  DestroyImageList(images);
  return size;
}

namespace {

// The one read: policy and pixel budget first, then the first frame only.
// `jpeg_size` is the JPEG decoder's scale hint ("WxH"), or null.
Result<Wand> read_first_frame_with(const ImageBytes& bytes, const char* coder, bool ping, const char* jpeg_size,
                                   bool keep_partial = false) {
  ensure_magick();
  if (!policy_in_force) return Failure{"the ImageMagick security policy could not be set"};
  // The declared size is checked from the header before any pixel memory is
  // taken, whatever limits the machine's policy sets.
  if (!ping)
    if (auto fits = check_pixel_budget(bytes, coder); !fits) return std::move(fits).failure();
  Wand wand;
  std::string error;
  ReadSetup setup(coder, ping);
  if (jpeg_size) SetImageOption(setup.info, "jpeg:size", jpeg_size);
  ExceptionInfo* exception = setup.exception;
  Image* images = ping ? PingBlob(setup.info, bytes.data(), bytes.size(), exception)
                       : BlobToImage(setup.info, bytes.data(), bytes.size(), exception);
  if (images == nullptr) {
    error = exception_info_text(exception);
    if (error.empty()) error = "no image in the file";
  } else if (exception->severity >= ErrorException && !keep_partial) {
    // A coder may hand back a partial image together with an error
    // (truncated data); that is a failed read, not a picture.
    error = exception_info_text(exception);
  } else if (images->columns == 0 || images->rows == 0) {
    // Some coders accept content that is not theirs as an empty picture.
    error = exception_info_text(exception);
    if (error.empty()) error = "no image in the file";
  } else {
    // Only the first frame travels on, even if the coder read more.
    Image* rest = images->next ? SplitImageList(images) : nullptr;
    if (rest) DestroyImageList(rest);
    wand = Wand(NewMagickWandFromImage(images));
  }
  if (images) DestroyImageList(images);
  if (!wand) return Failure{std::move(error)};
  return wand;
}

}  // namespace

Result<Wand> read_first_frame(const ImageBytes& bytes, const char* coder, bool ping) {
  return read_first_frame_with(bytes, coder, ping, nullptr);
}

Result<Wand> read_first_frame_partial(const ImageBytes& bytes, const char* coder) {
  return read_first_frame_with(bytes, coder, false, nullptr, true);
}

Result<Wand> read_jpeg_at_least(const ImageBytes& bytes, std::size_t width, std::size_t height) {
  const std::string hint = std::to_string(width) + "x" + std::to_string(height);
  return read_first_frame_with(bytes, "JPEG", false, hint.c_str());
}

void set_orientation(MagickWand* wand, int exif_orientation) {
  if (exif_orientation < 1 || exif_orientation > 8) exif_orientation = 1;
  MagickSetImageOrientation(wand, static_cast<OrientationType>(exif_orientation));
}

Status set_icc_profile(MagickWand* wand, const ImageBytes& profile) {
  if (MagickSetImageProfile(wand, "icc", profile.data(), profile.size()) == MagickFalse)
    return Failure{exception_text(wand)};
  return {};
}

void auto_orient(MagickWand* wand) { MagickAutoOrientImage(wand); }

void reset_unusable_gamma(MagickWand* wand) {
  const double gamma = MagickGetImageGamma(wand);
  if (!(gamma > 0.0 && gamma <= 10.0)) MagickSetImageGamma(wand, 1.0 / 2.2);
}

Status transform_to_srgb(MagickWand* wand) {
  if (MagickTransformImageColorspace(wand, sRGBColorspace) == MagickFalse) return Failure{exception_text(wand)};
  return {};
}

Status set_compression_quality(MagickWand* wand, std::size_t quality) {
  if (MagickSetCompressionQuality(wand, quality) == MagickFalse)
    return Failure{"MagickSetCompressionQuality returned false"};
  return {};
}

Status set_pixel_color(PixelWand* pixel, const char* color) {
  if (PixelSetColor(pixel, color) == MagickFalse) return Failure{pixel_exception_text(pixel)};
  return {};
}

Status new_image(MagickWand* wand, std::size_t width, std::size_t height, PixelWand* background) {
  if (MagickNewImage(wand, width, height, background) == MagickFalse) return Failure{exception_text(wand)};
  return {};
}

Status import_pixels(MagickWand* wand, std::size_t width, std::size_t height, const char* map,
                     const std::uint8_t* pixels) {
  if (MagickImportImagePixels(wand, 0, 0, width, height, map, CharPixel, pixels) == MagickFalse)
    return Failure{exception_text(wand)};
  return {};
}

Result<Wand> wand_from_pixels(std::size_t width, std::size_t height, const char* map, const std::uint8_t* pixels,
                              const char* background, const PixelStepPrefixes& prefixes) {
  Wand wand = new_wand();
  Pixel fill = new_pixel_wand();
  auto failed = [&](std::size_t step, Status done) { return prefixed(prefixes[step], done.failure()); };
  if (auto done = set_pixel_color(fill.get(), background); !done) return failed(0, std::move(done));
  if (auto done = new_image(wand.get(), width, height, fill.get()); !done) return failed(1, std::move(done));
  if (auto done = import_pixels(wand.get(), width, height, map, pixels); !done) return failed(2, std::move(done));
  return wand;
}

void oriented_size(MagickWand* wand, std::size_t& width, std::size_t& height) {
  // Held as a number: ImageMagick keeps a file's EXIF value as it is, which
  // may be none of the enumeration's.
  const int orientation = MagickGetImageOrientation(wand);
  const std::size_t w = MagickGetImageWidth(wand), h = MagickGetImageHeight(wand);
  MagickAutoOrientImage(wand);
  width = MagickGetImageWidth(wand);
  height = MagickGetImageHeight(wand);
  const bool transposed = orientation == LeftTopOrientation || orientation == RightTopOrientation ||
                          orientation == RightBottomOrientation || orientation == LeftBottomOrientation;
  if (transposed && width == w && height == h && w != h) std::swap(width, height);
}

std::optional<std::string> image_property(MagickWand* wand, const char* key) {
  std::string text = take_text(MagickGetImageProperty(wand, key));
  if (text.empty()) return std::nullopt;
  return text;
}

int image_colorspace_index(MagickWand* wand) {
  // ImageMagick 6 numbers its colour spaces differently from the order the
  // names are reported in, so each is mapped by enumerator.
  switch (MagickGetImageColorspace(wand)) {
    case UndefinedColorspace: return 0;
    case CMYColorspace: return 1;
    case CMYKColorspace: return 2;
    case GRAYColorspace: return 3;
    case HCLColorspace: return 4;
    case HCLpColorspace: return 5;
    case HSBColorspace: return 6;
    case HSIColorspace: return 7;
    case HSLColorspace: return 8;
    case HSVColorspace: return 9;
    case HWBColorspace: return 10;
    case LabColorspace: return 11;
    case LCHColorspace: return 12;
    case LCHabColorspace: return 13;
    case LCHuvColorspace: return 14;
    case LogColorspace: return 15;
    case LMSColorspace: return 16;
    case LuvColorspace: return 17;
    case OHTAColorspace: return 18;
    case Rec601YCbCrColorspace: return 19;
    case Rec709YCbCrColorspace: return 20;
    case RGBColorspace: return 21;
    case scRGBColorspace: return 22;
    case sRGBColorspace: return 23;
    case TransparentColorspace: return 24;
    case xyYColorspace: return 25;
    case XYZColorspace: return 26;
    case YCbCrColorspace: return 27;
    case YCCColorspace: return 28;
    case YDbDrColorspace: return 29;
    case YIQColorspace: return 30;
    case YPbPrColorspace: return 31;
    case YUVColorspace: return 32;
    case LinearGRAYColorspace: return 33;
    default: return -1;
  }
}

Status resize(MagickWand* wand, std::size_t width, std::size_t height) {
  if (MagickResizeImage(wand, width, height, TriangleFilter, 1.0) == MagickFalse) return Failure{exception_text(wand)};
  return {};
}

Status shrink_by_area(MagickWand* wand, std::size_t width, std::size_t height) {
  if (MagickScaleImage(wand, width, height) == MagickFalse) return Failure{exception_text(wand)};
  return {};
}

std::size_t image_width(MagickWand* wand) { return MagickGetImageWidth(wand); }
std::size_t image_height(MagickWand* wand) { return MagickGetImageHeight(wand); }

Result<ImageBytes> write_blob(MagickWand* wand, const char* format) {
  MagickResetIterator(wand);
  if (MagickSetImageFormat(wand, format) == MagickFalse) return Failure{exception_text(wand)};
  std::size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand, &length);
  if (blob == nullptr) {
    std::string text = exception_text(wand);
    return Failure{text.empty() ? "no image data was written" : text};
  }
  ImageBytes bytes(blob, blob + length);
  MagickRelinquishMemory(blob);
  if (bytes.empty()) {
    std::string text = exception_text(wand);
    return Failure{text.empty() ? "no image data was written" : text};
  }
  return bytes;
}

}  // namespace pelura::magick
