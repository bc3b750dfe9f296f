// Image part of the metadata record of a camera RAW file, from its EXIF tags.
#include <exiv2/exiv2.hpp>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <cstdio>
#include <limits>
#include <memory>

#include "imaging/exif_text.h"
#include "imaging/file_metadata.h"
#include "imaging/file_snapshot.h"
#include "imaging/raw_decode.h"

namespace pelura {
namespace {

// The first datum of this tag number in the main or the Exif directory.
const Exiv2::Value* find_tag(const Exiv2::ExifData& exif, std::uint16_t tag) {
  // Other directories, such as the thumbnail's or a maker note's, can use the same tag numbers,
  // hence the group check. The pointer returned points into exif and is valid only while exif
  // lives unchanged.
  for (const auto& datum : exif) {
    if (datum.tag() != tag) continue;
    std::string group = datum.groupName();
    if (group == "Image" || group == "Photo") return &datum.value();
  }
  return nullptr;
}

// Kept apart from find_tag because GPS tags have small numbers of their own, which mean something
// else in other directories.
const Exiv2::Value* find_gps(const Exiv2::ExifData& exif, std::uint16_t tag) {
  for (const auto& datum : exif)
    if (datum.tag() == tag && datum.groupName() == "GPSInfo") return &datum.value();
  return nullptr;
}

// Accepts null, so a lookup's result can be passed straight in. The text ends at the first NUL, as
// in C: "ABC" padded with NULs gives "ABC", and a value of NULs alone gives an empty string, not
// none.
std::optional<std::string> text_of(const Exiv2::Value* value) {
  if (!value || (value->typeId() != Exiv2::asciiString && value->typeId() != Exiv2::string)) return std::nullopt;
  std::string text = value->toString();
  std::size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

// A single integer of 8 to 64 bits; lists and other kinds are not integers.
std::optional<std::int64_t> integer_of(const Exiv2::Value* value) {
  if (!value || value->count() != 1) return std::nullopt;
  // Parsing the printed text serves every integer width with one routine for unsigned and one for
  // signed types.
  std::string text = value->toString(0);
  switch (value->typeId()) {
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::unsignedLongLong: {
      errno = 0;
      char* end = nullptr;
      unsigned long long v = std::strtoull(text.c_str(), &end, 10);
      // The empty-parse test comes before front(), which needs a non-empty string. The minus sign
      // is refused because strtoull accepts it and wraps the value round.
      if (errno != 0 || end == text.c_str() || *end != '\0' || text.front() == '-') return std::nullopt;
      // A value above the signed maximum would turn negative in the cast below.
      if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
      return std::int64_t(v);
    }
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::signedLongLong: {
      errno = 0;
      char* end = nullptr;
      long long v = std::strtoll(text.c_str(), &end, 10);
      if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
      return std::int64_t(v);
    }
    default: return std::nullopt;
  }
}

// Tries fractions first, then floating point, then integers, so a tag is read whichever numeric
// type the camera wrote. 28/10 gives 2.8; a zero denominator gives none. The count check above
// each front() guarantees an element.
std::optional<double> number_of(const Exiv2::Value* value) {
  if (!value || value->count() != 1) return std::nullopt;
  if (auto* u = dynamic_cast<const Exiv2::URationalValue*>(value)) {
    const auto& r = u->value_.front();
    if (r.second == 0) return std::nullopt;
    return double(r.first) / double(r.second);
  }
  if (auto* s = dynamic_cast<const Exiv2::RationalValue*>(value)) {
    const auto& r = s->value_.front();
    if (r.second == 0) return std::nullopt;
    return double(r.first) / double(r.second);
  }
  if (auto* f = dynamic_cast<const Exiv2::FloatValue*>(value)) return double(f->value_.front());
  if (auto* d = dynamic_cast<const Exiv2::DoubleValue*>(value)) return d->value_.front();
  if (auto i = integer_of(value)) return double(*i);
  return std::nullopt;
}

// The bounds are checked before any character is read, so a range past the end is simply false.
bool digits(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// "YYYY:MM:DD HH:MM:SS", optionally followed by a "Z" or "+HH:MM" offset,
// which is left out: the local time is shown as recorded.
std::optional<std::string> date_time_of(const Exiv2::Value* value) {
  auto text = text_of(value);
  // The fixed form has 19 characters, so every index up to 18 below is in range.
  if (!text || text->size() < 19) return std::nullopt;
  const std::string& t = *text;
  if (!digits(t, 0, 4) || t[4] != ':' || !digits(t, 5, 2) || t[7] != ':' || !digits(t, 8, 2) || t[10] != ' ' ||
      !digits(t, 11, 2) || t[13] != ':' || !digits(t, 14, 2) || t[16] != ':' || !digits(t, 17, 2))
    return std::nullopt;
  std::string rest = t.substr(19);
  // For "+02:00" the digits are at 1 and 4 and the colon at 3. Any other tail, such as fractions
  // of a second, refuses the whole value.
  bool offset = rest.empty() || rest == "Z" ||
                (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && digits(rest, 1, 2) && rest[3] == ':' &&
                 digits(rest, 4, 2));
  if (!offset) return std::nullopt;
  // stoi cannot throw here, as each piece has been checked to be two digits.
  int month = std::stoi(t.substr(5, 2)), day = std::stoi(t.substr(8, 2));
  int hour = std::stoi(t.substr(11, 2)), minute = std::stoi(t.substr(14, 2)), second = std::stoi(t.substr(17, 2));
  // Second 60 is allowed for a leap second. An all-zero date is refused by its month.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return t.substr(0, 19);
}

// Signed decimal degrees from the three fractions and the hemisphere reference.
std::optional<double> gps_degrees(const Exiv2::ExifData& exif, std::uint16_t tag, std::uint16_t reference_tag,
                                  char negative) {
  auto* value = find_gps(exif, tag);
  // The cast gives null for a missing tag as well as for another type, so one test covers both.
  auto* u = dynamic_cast<const Exiv2::URationalValue*>(value);
  if (!u || u->value_.size() < 3) return std::nullopt;
  double parts[3];
  for (int i = 0; i < 3; ++i) {
    const auto& r = u->value_[std::size_t(i)];
    if (r.second == 0) return std::nullopt;
    parts[i] = double(r.first) / double(r.second);
  }
  // 33/1, 51/1 and 3540/100 give 33 + 0.85 + 0.00983 = 33.85983, which becomes -33.85983 when the
  // reference matches the negative letter.
  double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
  auto reference = text_of(find_gps(exif, reference_tag));
  // Only the first letter counts; a missing or different reference leaves the value positive.
  if (reference && !reference->empty() && (*reference)[0] == negative) degrees = -degrees;
  return degrees;
}

// A code without a name stays visible as its number: 3 gives "ColorSpace(3)".
std::string color_space_text(std::int64_t code) {
  switch (code) {
    case 1: return "sRGB";
    case 2: return "Adobe RGB";
    case 65535: return "Uncalibrated";
    default: return "ColorSpace(" + std::to_string(code) + ")";
  }
}

template <typename F>
std::optional<std::string> map(std::optional<std::int64_t> code, F name) {
  // The name function must return an optional itself, as both arms need a common type. It is not
  // called when the tag is missing.
  return code ? name(*code) : std::nullopt;
}

// The callback exiv2 uses around its XMP work; data is the mutex handed over in set_up_exiv2, and
// each lock is paired with an unlock on the same thread.
void lock_xmp(void* data, bool lock) {
  auto* mutex = static_cast<std::recursive_mutex*>(data);
  if (lock) mutex->lock();
  else mutex->unlock();
}

void set_up_exiv2() {
  // The XMP toolkit's set-up is not thread-safe, nor is its registration of
  // namespaces without a lock; readings run side by side. The ISO media
  // container (cr3, heic) is off unless asked for. Warnings about odd files
  // would otherwise go to standard error for every reading.
  static std::once_flag set_up;
  // Static because exiv2 keeps the pointer after this function returns; recursive so that a nested
  // lock on one thread does not deadlock.
  static std::recursive_mutex xmp_mutex;
  // Threads arriving during the first call wait until it is done, so none reaches exiv2 half set
  // up.
  std::call_once(set_up, [] {
    Exiv2::XmpParser::initialize(lock_xmp, &xmp_mutex);
    Exiv2::enableBMFF(true);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
  });
}

// Each field stands alone: a missing or malformed tag leaves just that field unset and the rest
// are still read. The numbers are EXIF tag numbers; make and model sit in the main directory and
// the others in the Exif one, and find_tag searches both.
void fill_from_exif(const Exiv2::ExifData& exif, FileMetadata& m) {
  m.device_manufacturer = text_of(find_tag(exif, 0x010F));
  m.device_model = text_of(find_tag(exif, 0x0110));
  m.lens_model = text_of(find_tag(exif, 0xA434));
  m.captured_at = date_time_of(find_tag(exif, 0x9003));
  if (auto v = number_of(find_tag(exif, 0x920A))) m.focal_length = focal_length_text(*v);
  if (auto v = integer_of(find_tag(exif, 0x8827))) m.iso_speed = std::to_string(*v);
  m.flash = map(integer_of(find_tag(exif, 0x9209)), describe_flash);
  if (auto v = number_of(find_tag(exif, 0x829D))) m.aperture = aperture_text(*v);
  m.metering_mode = map(integer_of(find_tag(exif, 0x9207)), metering_mode_name);
  m.white_balance = map(integer_of(find_tag(exif, 0xA403)), white_balance_name);
  m.exposure_mode = map(integer_of(find_tag(exif, 0xA402)), exposure_mode_name);
  // The bias can be negative, so it is stored as a signed fraction, which number_of handles in its
  // second branch.
  if (auto v = number_of(find_tag(exif, 0x9204))) m.exposure_bias = format_trimmed_number(*v);
  if (auto v = number_of(find_tag(exif, 0x829A))) m.exposure_time = format_exposure_time(*v);
  m.exposure_program = map(integer_of(find_tag(exif, 0x8822)), exposure_program_name);
  if (auto v = integer_of(find_tag(exif, 0xA001))) m.color_space = color_space_text(*v);
  // Each coordinate's reference tag is numbered one below its value: 1 and 2 for latitude, 3 and 4
  // for longitude. The sign carries the hemisphere to the formatter.
  if (auto v = gps_degrees(exif, 0x0002, 0x0001, 'S')) m.latitude = format_decimal_degrees(*v, 'N', 'S');
  if (auto v = gps_degrees(exif, 0x0004, 0x0003, 'W')) m.longitude = format_decimal_degrees(*v, 'E', 'W');
}

// Takes the first caption when there are several; an empty one counts as none.
std::optional<std::string> iptc_caption(const Exiv2::IptcData& iptc) {
  auto found = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.Caption"));
  if (found == iptc.end()) return std::nullopt;
  std::string text = found->value().toString();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// Set-up must come first, before any other exiv2 call. An unreadable container fails the whole
// read, unlike a single bad tag.
Result<FileMetadata> read_exiv2_metadata(const ImageBytes& bytes) {
  set_up_exiv2();
  // The bytes read once by the snapshot: exiv2 never opens the path, which
  // could block on a FIFO or, by name, reach "http://" addresses.
  if (bytes.empty() || bytes.size() > std::size_t(std::numeric_limits<long>::max()))
    return Failure{"the file is empty"};
  FileMetadata m;
  try {
    Exiv2::BasicIo::AutoPtr io(new Exiv2::MemIo(bytes.data(), static_cast<long>(bytes.size())));
    // Ownership of io passes to the image here, so io is empty afterwards. The image reads from
    // bytes, which outlives it.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
    if (image.get() == nullptr) return Failure{"the file's image type is not recognised"};
    // Until this call the image's Exif and IPTC data are empty. It throws on damaged files, and
    // the handlers below turn that into a failure.
    image->readMetadata();
    fill_from_exif(image->exifData(), m);
    m.iptc_description = iptc_caption(image->iptcData());
  } catch (const Exiv2::AnyError& e) {
    return Failure{e.what()};
  } catch (const std::exception& e) {
    return Failure{e.what()};
  }
  return m;
}

Result<FileMetadata> read_raw_exif_metadata(const std::string& path) {
  FileSnapshot snap = read_file_snapshot(path);
  if (!snap.ok()) return snap.failure();
  // Tags and size are both taken from this one snapshot, so they describe the same content even if
  // the file changes meanwhile.
  return read_raw_exif_metadata(snap.bytes);
}

Result<FileMetadata> read_raw_exif_metadata(const ImageBytes& bytes) {
  Result<FileMetadata> out = read_exiv2_metadata(bytes);
  if (!out) return out;
  FileMetadata& m = *out;
  // The shared reader fills in the caption, but the record of a RAW file is given without it.
  m.iptc_description.reset();

  // The size comes from LibRaw, not from the tags, and false asks for it as stored: a 6000 x 4000
  // picture taken upright is still reported as 6000 x 4000. Without a size the whole record fails,
  // even though the tags were read.
  auto size = raw_image_size(bytes, false);
  if (!size) return Failure{std::string(RAW_SIZE_PREFIX) + "the RAW decoder could not read the image size"};
  m.image_width = size->width;
  m.image_height = size->height;
  return out;
}

}  // namespace pelura
