#include "imaging/magick_wand.h"

#include <wand/MagickWand.h>

#include <cstdio>
#include <mutex>
#include <utility>

namespace pelura::magick {
namespace {

// Coders a viewer never needs and that can run programs, fetch URLs, read
// other files or draw text from a file's content; delegates (external
// programs) are closed too.
constexpr const char* SECURITY_POLICY = R"(<policymap>
  <policy domain="delegate" rights="none" pattern="*"/>
  <policy domain="coder" rights="none" pattern="{PS,PS2,PS3,EPS,EPSF,EPSI,EPI,EPT,EPT2,EPT3,PDF,PDFA,EPDF,AI,XPS,PCL}"/>
  <policy domain="coder" rights="none" pattern="{MVG,MSL,URL,HTTP,HTTPS,FTP,FILE}"/>
  <policy domain="coder" rights="none" pattern="{TEXT,TXT,LABEL,CAPTION,PANGO,INFO}"/>
  <policy domain="path" rights="none" pattern="@*"/>
</policymap>)";

void set_up() {
  if (IsMagickWandInstantiated() == MagickFalse) MagickWandGenesis();
  ExceptionInfo* exception = AcquireExceptionInfo();
  SetMagickSecurityPolicy(SECURITY_POLICY, exception);
  DestroyExceptionInfo(exception);
  MagickSetResourceLimit(WidthResource, MAX_IMAGE_SIDE);
  MagickSetResourceLimit(HeightResource, MAX_IMAGE_SIDE);
  MagickSetResourceLimit(MemoryResource, MAX_MEMORY_BYTES);
  MagickSetResourceLimit(MapResource, MAX_MEMORY_BYTES);
  MagickSetResourceLimit(DiskResource, MAX_DISK_BYTES);
  MagickSetResourceLimit(ListLengthResource, 4096);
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

ReadOutcome read_first_frame(const ImageBytes& bytes, const char* coder, bool ping) {
  ensure_magick();
  ImageInfo* info = AcquireImageInfo();
  ExceptionInfo* exception = AcquireExceptionInfo();
  // An explicit coder is taken as given; the content is never sniffed.
  std::snprintf(info->magick, sizeof info->magick, "%s", coder);
  info->affirm = MagickTrue;
  info->scene = 0;
  info->number_scenes = 1;
  info->ping = ping ? MagickTrue : MagickFalse;
  Image* images = ping ? PingBlob(info, bytes.data(), bytes.size(), exception)
                       : BlobToImage(info, bytes.data(), bytes.size(), exception);
  ReadOutcome out;
  if (images == nullptr) {
    out.error = exception_info_text(exception);
    if (out.error.empty()) out.error = "no image in the file";
  } else if (exception->severity >= ErrorException) {
    // A coder may hand back a partial image together with an error
    // (truncated data); that is a failed read, not a picture.
    out.error = exception_info_text(exception);
  } else {
    // Only the first frame travels on, even if the coder read more.
    Image* rest = images->next ? SplitImageList(images) : nullptr;
    if (rest) DestroyImageList(rest);
    out.wand = Wand(NewMagickWandFromImage(images));
  }
  if (images) DestroyImageList(images);
  DestroyExceptionInfo(exception);
  DestroyImageInfo(info);
  return out;
}

ReadOutcome read_jpeg_at_least(const ImageBytes& bytes, std::size_t width, std::size_t height) {
  ensure_magick();
  ImageInfo* info = AcquireImageInfo();
  ExceptionInfo* exception = AcquireExceptionInfo();
  std::snprintf(info->magick, sizeof info->magick, "%s", "JPEG");
  info->affirm = MagickTrue;
  info->scene = 0;
  info->number_scenes = 1;
  const std::string hint = std::to_string(width) + "x" + std::to_string(height);
  SetImageOption(info, "jpeg:size", hint.c_str());
  Image* images = BlobToImage(info, bytes.data(), bytes.size(), exception);
  ReadOutcome out;
  if (images == nullptr) {
    out.error = exception_info_text(exception);
    if (out.error.empty()) out.error = "no image in the file";
  } else if (exception->severity >= ErrorException) {
    out.error = exception_info_text(exception);
  } else {
    Image* rest = images->next ? SplitImageList(images) : nullptr;
    if (rest) DestroyImageList(rest);
    out.wand = Wand(NewMagickWandFromImage(images));
  }
  if (images) DestroyImageList(images);
  DestroyExceptionInfo(exception);
  DestroyImageInfo(info);
  return out;
}

void set_orientation(MagickWand* wand, int exif_orientation) {
  if (exif_orientation < 1 || exif_orientation > 8) exif_orientation = 1;
  MagickSetImageOrientation(wand, static_cast<OrientationType>(exif_orientation));
}

std::optional<std::string> set_icc_profile(MagickWand* wand, const ImageBytes& profile) {
  if (MagickSetImageProfile(wand, "icc", profile.data(), profile.size()) == MagickFalse) return exception_text(wand);
  return std::nullopt;
}

void auto_orient(MagickWand* wand) { MagickAutoOrientImage(wand); }

std::optional<std::string> transform_to_srgb(MagickWand* wand) {
  if (MagickTransformImageColorspace(wand, sRGBColorspace) == MagickFalse) return exception_text(wand);
  return std::nullopt;
}

std::optional<std::string> set_compression_quality(MagickWand* wand, std::size_t quality) {
  if (MagickSetCompressionQuality(wand, quality) == MagickFalse)
    return std::string("MagickSetCompressionQuality returned false");
  return std::nullopt;
}

std::optional<std::string> set_pixel_color(PixelWand* pixel, const char* color) {
  if (PixelSetColor(pixel, color) == MagickFalse) return pixel_exception_text(pixel);
  return std::nullopt;
}

std::optional<std::string> new_image(MagickWand* wand, std::size_t width, std::size_t height, PixelWand* background) {
  if (MagickNewImage(wand, width, height, background) == MagickFalse) return exception_text(wand);
  return std::nullopt;
}

std::optional<std::string> import_pixels(MagickWand* wand, std::size_t width, std::size_t height, const char* map,
                                         const std::uint8_t* pixels) {
  if (MagickImportImagePixels(wand, 0, 0, width, height, map, CharPixel, pixels) == MagickFalse)
    return exception_text(wand);
  return std::nullopt;
}

void oriented_size(MagickWand* wand, std::size_t& width, std::size_t& height) {
  const OrientationType orientation = MagickGetImageOrientation(wand);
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

std::optional<std::string> resize(MagickWand* wand, std::size_t width, std::size_t height) {
  if (MagickResizeImage(wand, width, height, TriangleFilter, 1.0) == MagickFalse) return exception_text(wand);
  return std::nullopt;
}

std::size_t image_width(MagickWand* wand) { return MagickGetImageWidth(wand); }
std::size_t image_height(MagickWand* wand) { return MagickGetImageHeight(wand); }

BytesOutcome write_blob(MagickWand* wand, const char* format) {
  MagickResetIterator(wand);
  if (MagickSetImageFormat(wand, format) == MagickFalse) return BytesOutcome::fail(exception_text(wand));
  std::size_t length = 0;
  unsigned char* blob = MagickGetImageBlob(wand, &length);
  if (blob == nullptr) {
    std::string text = exception_text(wand);
    return BytesOutcome::fail(text.empty() ? "no image data was written" : text);
  }
  ImageBytes bytes(blob, blob + length);
  MagickRelinquishMemory(blob);
  if (bytes.empty()) {
    std::string text = exception_text(wand);
    return BytesOutcome::fail(text.empty() ? "no image data was written" : text);
  }
  return BytesOutcome::ok(std::move(bytes));
}

}  // namespace pelura::magick
