// The image part of a camera RAW file as LibRaw reads its header: the
// fall-back for RAW files whose EXIF exiv2 cannot parse.
#include <libraw/libraw.h>

#include <cmath>
#include <ctime>
#include <memory>

#include "imaging/exif_text.h"
#include "imaging/file_metadata.h"

namespace pelura {
namespace {

std::optional<std::string> text_field(const char* text, std::size_t capacity) {
  std::size_t length = 0;
  while (length < capacity && text[length] != '\0') ++length;
  if (length == 0) return std::nullopt;
  return std::string(text, length);
}

// LibRaw turns the recorded local time into a time_t with mktime, so the
// local calendar gives back the text as recorded.
std::optional<std::string> capture_time_text(std::time_t timestamp) {
  if (timestamp <= 0) return std::nullopt;
  std::tm local{};
  if (!localtime_r(&timestamp, &local)) return std::nullopt;
  char buffer[32];
  if (std::strftime(buffer, sizeof buffer, "%Y:%m:%d %H:%M:%S", &local) == 0) return std::nullopt;
  return std::string(buffer);
}

bool usable(float value) { return std::isfinite(value) && value > 0; }

}  // namespace

Result<FileMetadata> read_libraw_metadata(const ImageBytes& bytes) {
  if (bytes.empty()) return Failure{libraw_strerror(LIBRAW_FILE_UNSUPPORTED)};
  auto raw = std::make_unique<LibRaw>();
  // LibRaw only reads the buffer; its signature lacks the const.
  int status = raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
  if (status != LIBRAW_SUCCESS) return Failure{libraw_strerror(status)};

  FileMetadata m;
  const auto& id = raw->imgdata.idata;
  const auto& other = raw->imgdata.other;
  m.device_manufacturer = text_field(id.make, sizeof id.make);
  m.device_model = text_field(id.model, sizeof id.model);
  if (usable(other.iso_speed)) m.iso_speed = std::to_string(static_cast<long long>(round_half_away(other.iso_speed)));
  if (usable(other.shutter)) m.exposure_time = format_exposure_time(other.shutter);
  if (usable(other.aperture)) m.aperture = aperture_text(other.aperture);
  if (usable(other.focal_len)) m.focal_length = focal_length_text(other.focal_len);
  m.captured_at = capture_time_text(other.timestamp);

  // Stored size, not turned by the orientation, as the other readers give it.
  raw->adjust_sizes_info_only();
  const auto& sizes = raw->imgdata.sizes;
  if (sizes.iwidth == 0 || sizes.iheight == 0)
    return Failure{std::string(RAW_SIZE_PREFIX) + "the RAW decoder could not read the image size"};
  m.image_width = sizes.iwidth;
  m.image_height = sizes.iheight;
  return m;
}

}  // namespace pelura
