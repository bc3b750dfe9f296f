// The image part of a camera RAW file as LibRaw reads its header: the
// fall-back for RAW files whose EXIF exiv2 cannot parse.
#include <libraw/libraw.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "imaging/exif_text.h"
#include "imaging/file_metadata.h"
#include "imaging/raw_probe.h"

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

// The maker, model and lens texts as the file records them: LibRaw's own
// make and model are normalised ("Canon" and "EOS M50" for "Canon EOS M50").
struct RecordedNames {
  std::optional<std::string> make, model, lens;
};

// Called by LibRaw for every tag it meets, the stream at the tag's value.
// Bits 16..19 of the tag name the directory: 0 for the main and Exif ones,
// 3 for Panasonic's main one; maker notes and the rest are skipped.
void on_exif_tag(void* context, int tag, int type, int len, unsigned int, void* stream, INT64) {
  auto* names = static_cast<RecordedNames*>(context);
  const int directory = (tag >> 16) & 0xf;
  if (directory != 0 && directory != 3) return;
  std::optional<std::string>* field = nullptr;
  switch (tag & 0xffff) {
    case 0x010F: field = &names->make; break;
    case 0x0110: field = &names->model; break;
    case 0xA434: field = &names->lens; break;
    default: return;
  }
  // Texts only (ASCII, or bytes as some makers store them); the first wins.
  if (*field || (type != 2 && type != 1 && type != 7) || len <= 0 || len > 1024) return;
  std::string text(std::size_t(len), '\0');
  const int got = static_cast<LibRaw_abstract_datastream*>(stream)->read(text.data(), 1, std::size_t(len));
  if (got <= 0) return;
  text.resize(std::size_t(got));
  if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  if (text.find_first_not_of(' ') == std::string::npos) return;
  *field = std::move(text);
}

}  // namespace

Result<FileMetadata> read_libraw_metadata(const ImageBytes& bytes) {
  if (bytes.empty()) return Failure{libraw_strerror(LIBRAW_FILE_UNSUPPORTED)};
  auto raw = std::make_unique<LibRaw>();
  RecordedNames names;
  raw->set_exifparser_handler(on_exif_tag, &names);
  if (!raw_header_survives(bytes)) return Failure{libraw_strerror(LIBRAW_DATA_ERROR)};
  // LibRaw only reads the buffer; its signature lacks the const.
  int status = raw->open_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size());
  if (status != LIBRAW_SUCCESS) return Failure{libraw_strerror(status)};

  FileMetadata m;
  const auto& id = raw->imgdata.idata;
  const auto& other = raw->imgdata.other;
  // LibRaw's names stand in for files that record none (headerless RAWs it
  // knows by their size).
  const auto& lens = raw->imgdata.lens;
  m.device_manufacturer = names.make ? names.make : text_field(id.make, sizeof id.make);
  m.device_model = names.model ? names.model : text_field(id.model, sizeof id.model);
  m.lens_model = names.lens ? names.lens : text_field(lens.Lens, sizeof lens.Lens);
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
