/*
 * Reads an icon family in two stages: first a walk over the element headers that records only
 * type, offset and length, then the decoding of one chosen icon. Between them, the elements are
 * matched against a table of known types to find the icons whose data and mask are both there. The
 * table's pixel size and kind decide how many bytes an icon needs and how its pixels are unpacked.
 * The family holds a pointer to the file's bytes, so these must stay alive and unchanged until the
 * decoding is done.
 */
#include "imaging/icns_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "imaging/jpeg2000_decode.h"
#include "imaging/png_codec.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

// Packs the characters the way be32 reads them from the file, so the two can be compared directly:
// "icns" is 0x69636e73. The casts to an unsigned byte stop a negative char from spreading its sign
// bits, and the array size of 5 admits only four-character literals.
constexpr std::uint32_t fourcc(const char (&s)[5]) {
  return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16 |
         std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

enum class Kind {
  Encoded,  // PNG or JPEG 2000 (ic04/ic05 may also hold ARGB)
  Rgb24,    // RLE or plain RGB, alpha from an 8-bit mask element
  Mono,     // 1-bit image followed by its 1-bit mask
  Icon1,    // 1-bit image without a mask
  Indexed4,
  Indexed8,  // alpha from the 1-bit mask of the matching "#" element
};

struct TypeInfo {
  std::uint32_t type;
  std::uint32_t width, height;  // pixels
  Kind kind;
  std::uint32_t mask;  // the element that completes it, or 0
};

// Only types listed here can be offered as icons. The 8-bit masks are missing on purpose of the
// lookup: they are found through the `mask` field alone. The "#" types play both parts, as icons
// of their own and as masks for the indexed types of the same size.
const TypeInfo TYPES[] = {
    {fourcc("icp4"), 16, 16, Kind::Encoded, 0},
    {fourcc("icp5"), 32, 32, Kind::Encoded, 0},
    {fourcc("icp6"), 64, 64, Kind::Encoded, 0},
    {fourcc("ic07"), 128, 128, Kind::Encoded, 0},
    {fourcc("ic08"), 256, 256, Kind::Encoded, 0},
    {fourcc("ic09"), 512, 512, Kind::Encoded, 0},
    {fourcc("ic10"), 1024, 1024, Kind::Encoded, 0},
    {fourcc("ic11"), 32, 32, Kind::Encoded, 0},
    {fourcc("ic12"), 64, 64, Kind::Encoded, 0},
    {fourcc("ic13"), 256, 256, Kind::Encoded, 0},
    {fourcc("ic14"), 512, 512, Kind::Encoded, 0},
    {fourcc("ic04"), 16, 16, Kind::Encoded, 0},
    {fourcc("ic05"), 32, 32, Kind::Encoded, 0},
    {fourcc("is32"), 16, 16, Kind::Rgb24, fourcc("s8mk")},
    {fourcc("il32"), 32, 32, Kind::Rgb24, fourcc("l8mk")},
    {fourcc("ih32"), 48, 48, Kind::Rgb24, fourcc("h8mk")},
    {fourcc("it32"), 128, 128, Kind::Rgb24, fourcc("t8mk")},
    {fourcc("ICN#"), 32, 32, Kind::Mono, 0},
    {fourcc("ics#"), 16, 16, Kind::Mono, 0},
    {fourcc("icm#"), 16, 12, Kind::Mono, 0},
    {fourcc("ich#"), 48, 48, Kind::Mono, 0},
    {fourcc("ICON"), 32, 32, Kind::Icon1, 0},
    {fourcc("icl4"), 32, 32, Kind::Indexed4, fourcc("ICN#")},
    {fourcc("ics4"), 16, 16, Kind::Indexed4, fourcc("ics#")},
    {fourcc("icm4"), 16, 12, Kind::Indexed4, fourcc("icm#")},
    {fourcc("ich4"), 48, 48, Kind::Indexed4, fourcc("ich#")},
    {fourcc("icl8"), 32, 32, Kind::Indexed8, fourcc("ICN#")},
    {fourcc("ics8"), 16, 16, Kind::Indexed8, fourcc("ics#")},
    {fourcc("icm8"), 16, 12, Kind::Indexed8, fourcc("icm#")},
    {fourcc("ich8"), 48, 48, Kind::Indexed8, fourcc("ich#")},
};

const TypeInfo* type_info(std::uint32_t type) {
  for (const auto& t : TYPES)
    if (t.type == type) return &t;
  return nullptr;
}

std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// With duplicate types the first in file order is returned.
const IcnsElement* find_element(const IcnsFamily& family, std::uint32_t type) {
  for (const auto& e : family.elements)
    if (e.type == type) return &e;
  return nullptr;
}

// One bit per pixel without row padding, as all the 1-bit widths are multiples of 8: 128 bytes for
// 32x32, 24 for 16x12.
std::size_t mono_bytes(const TypeInfo& t) { return std::size_t(t.width) * t.height / 8; }

// Whether the element holds enough data for its type (encoded data is
// checked when decoded).
bool element_complete(const TypeInfo& t, const IcnsElement& e, const IcnsFamily& family) {
  const std::size_t pixels = std::size_t(t.width) * t.height;
  switch (t.kind) {
    case Kind::Encoded: return e.length >= 8;
    case Kind::Rgb24: {
      const IcnsElement* m = find_element(family, t.mask);
      // The packed colour data has no fixed length, so only its presence is tested here and
      // unpack_rle finds out whether it suffices. The mask is not packed and must hold a byte per
      // pixel.
      return e.length > 0 && m && m->length >= pixels;
    }
    case Kind::Mono: return e.length >= 2 * mono_bytes(t);
    case Kind::Icon1: return e.length >= mono_bytes(t);
    case Kind::Indexed4:
    case Kind::Indexed8: {
      const IcnsElement* m = find_element(family, t.mask);
      const TypeInfo* mt = type_info(t.mask);
      // A 32x32 icon needs 512 bytes at 4 bits or 1024 at 8 bits. Its mask element must have both
      // halves, 256 bytes, because the mask bits are the second half.
      return e.length >= (t.kind == Kind::Indexed4 ? pixels / 2 : pixels) && m && mt &&
             m->length >= 2 * mono_bytes(*mt);
    }
  }
  return false;
}

// The icon RLE: a byte below 0x80 copies the next n + 1 bytes, otherwise the
// next byte repeats n - 125 times. Fills exactly out.size() bytes.
bool unpack_rle(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t* out, std::size_t count,
                std::size_t stride) {
  // `p` is moved along for the caller, so the next colour plane starts where this one ended.
  // `stride` spreads the values over interleaved pixels: with 4, they land in every fourth byte of
  // `out`.
  std::size_t filled = 0;
  while (filled < count) {
    if (p >= end) return false;
    std::uint8_t n = *p++;
    // The byte 0x02 copies the next 3 bytes; 0x80 repeats the next byte 3 times and 0xff 130
    // times. A run that would go past `count` fails, so no run may cross from one plane into the
    // next.
    if (n < 0x80) {
      std::size_t run = std::size_t(n) + 1;
      if (std::size_t(end - p) < run || filled + run > count) return false;
      for (std::size_t i = 0; i < run; ++i) out[(filled++) * stride] = *p++;
    } else {
      std::size_t run = std::size_t(n) - 125;
      if (p >= end || filled + run > count) return false;
      std::uint8_t v = *p++;
      for (std::size_t i = 0; i < run; ++i) out[(filled++) * stride] = v;
    }
  }
  return true;
}

// Classic Mac 4-bit and 8-bit system palettes.
void palette4(std::uint8_t index, std::uint8_t* rgb) {
  static const std::uint8_t table[16][3] = {{255, 255, 255}, {252, 243, 5},   {255, 100, 2}, {221, 8, 6},
                                            {242, 8, 132},   {70, 0, 165},    {0, 0, 212},   {2, 171, 234},
                                            {31, 183, 20},   {0, 100, 17},    {86, 44, 5},   {144, 113, 58},
                                            {192, 192, 192}, {128, 128, 128}, {64, 64, 64},  {0, 0, 0}};
  std::memcpy(rgb, table[index & 15], 3);
}

void palette8(std::uint8_t index, std::uint8_t* rgb) {
  // The first 215 colours are a 6x6x6 cube counted down from white, with red changing slowest.
  // Index 40 gives 1, 0 and 4 steps down, which is 204, 255, 51. The cube's last colour, black, is
  // not at 215 but at 255.
  if (index < 215) {
    rgb[0] = std::uint8_t((5 - index / 36) * 0x33);
    rgb[1] = std::uint8_t((5 - index / 6 % 6) * 0x33);
    rgb[2] = std::uint8_t((5 - index % 6) * 0x33);
    return;
  }
  if (index == 255) {
    rgb[0] = rgb[1] = rgb[2] = 0;
    return;
  }
  // Indices 215 to 254 are four ramps of ten shades: red, green, blue, then grey. The multiples of
  // 0x33 are left out because the cube has them. Index 227 is 12 past the start, so group 1, step
  // 2: green 0xbb.
  static const std::uint8_t ramp[10] = {0xee, 0xdd, 0xbb, 0xaa, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  int group = (index - 215) / 10, step = (index - 215) % 10;
  std::uint8_t v = ramp[step];
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (group == 3) rgb[0] = rgb[1] = rgb[2] = v;
  else rgb[group] = v;
}

// The most significant bit comes first: pixel 10 is bit 5 of byte 1.
bool bit_at(const std::uint8_t* bits, std::size_t i) { return (bits[i / 8] >> (7 - i % 8)) & 1; }

Result<Raster> decode_encoded(const TypeInfo& t, const std::uint8_t* p, std::size_t n) {
  static const std::uint8_t PNG_SIG[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Decoded sizes are bounded by the type's size, with room for files whose
  // encoded picture does not match the slot it is stored in.
  const std::uint32_t max_side = std::max<std::uint32_t>(t.width, 1024) * 2;
  // The data's own signature picks the decoder, not the element's type, as one type may hold
  // several encodings.
  if (n >= 8 && std::memcmp(p, PNG_SIG, 8) == 0) return decode_png(p, n, max_side);
  if (n >= 4 && std::memcmp(p, "ARGB", 4) == 0) {
    const std::size_t pixels = std::size_t(t.width) * t.height;
    // ARGB data carries no size of its own, so the type's width and height are used.
    std::vector<std::uint8_t> rgba(pixels * 4);
    const std::uint8_t* q = p + 4;
    const std::uint8_t* end = p + n;
    // Planes come as A, R, G, B.
    static const int plane_to_channel[4] = {3, 0, 1, 2};
    for (int plane = 0; plane < 4; ++plane)
      if (!unpack_rle(q, end, rgba.data() + plane_to_channel[plane], pixels, 4))
        return Failure{"ARGB icon data is truncated or malformed"};
    return Raster{t.width, t.height, 4, std::move(rgba)};
  }
  // A JP2 file has its signature after a 4-byte box length; a bare codestream starts with ff 4f.
  if ((n >= 12 && std::memcmp(p + 4, "jP  ", 4) == 0) || (n >= 4 && p[0] == 0xff && p[1] == 0x4f))
    return decode_jpeg2000(p, n, max_side);
  return Failure{"unknown icon data encoding in " + icns_type_name(t.type)};
}

}  // namespace

std::string icns_type_name(std::uint32_t type) {
  std::string name(4, '?');
  for (int i = 0; i < 4; ++i) {
    // The first character is in the top byte. Bytes outside printable ASCII stay '?', so the name
    // can go into an error text.
    char c = char((type >> (24 - 8 * i)) & 0xff);
    if (c >= 0x20 && c < 0x7f) name[i] = c;
  }
  return name;
}

Result<IcnsFamily> read_icns_family(const ImageBytes& bytes) {
  IcnsFamily family{&bytes, {}};
  if (bytes.size() < 8) return Failure{"file too short for an icon family header"};
  if (be32(bytes.data()) != fourcc("icns")) return Failure{"not an icon family (missing icns signature)"};
  const std::uint32_t declared = be32(bytes.data() + 4);
  // The declared length may be shorter than the file; bytes after it are not read. With exactly 8,
  // the family is valid but has no elements.
  if (declared < 8 || declared > bytes.size()) return Failure{"icon family length does not match the file"};
  std::size_t pos = 8;
  while (pos < declared) {
    if (declared - pos < 8) return Failure{"element header runs past the end of the family"};
    const std::uint32_t type = be32(bytes.data() + pos);
    const std::uint32_t length = be32(bytes.data() + pos + 4);
    // The length counts the 8-byte header too. Refusing less than 8 keeps the subtraction below
    // from wrapping and makes the loop advance; the other limit keeps `pos` from passing
    // `declared`, on which the loop's own subtraction relies.
    if (length < 8 || length > declared - pos)
      return Failure{"element " + icns_type_name(type) + " runs past the end of the family"};
    family.elements.push_back({type, pos + 8, length - 8u});
    pos += length;
  }
  return family;
}

std::vector<IcnsIconType> complete_icns_icons(const IcnsFamily& family) {
  std::vector<IcnsIconType> icons;
  for (const auto& e : family.elements) {
    const TypeInfo* t = type_info(e.type);
    // Unknown types are passed over without failing the family, and this also drops the 8-bit
    // masks.
    if (!t || !element_complete(*t, e, family)) continue;
    if (std::any_of(icons.begin(), icons.end(), [&](const IcnsIconType& i) { return i.type == e.type; })) continue;
    icons.push_back({t->type, t->width, t->height});
  }
  return icons;
}

IcnsIconType largest_icns_icon(const std::vector<IcnsIconType>& icons) {
  IcnsIconType best = icons.front();
  for (std::size_t i = 1; i < icons.size(); ++i)
    if (icons[i].width * icons[i].height >= best.width * best.height) best = icons[i];
  return best;
}

Result<LargestIcnsIcon> read_largest_icns_icon(const ImageBytes& bytes, bool decode, const IcnsStepPrefixes& prefixes) {
  auto read = read_icns_family(bytes);
  if (!read) return prefixed(prefixes[0], read.failure());
  const IcnsFamily& family = *read;
  auto icons = complete_icns_icons(family);
  if (icons.empty()) return Failure{std::string(prefixes[1])};
  LargestIcnsIcon out{largest_icns_icon(icons), {}};
  if (!decode) return out;
  // Only the largest icon is tried. If it does not decode, the call fails instead of falling back
  // to a smaller one.
  auto decoded = decode_icns_icon(family, out.icon);
  if (!decoded) return prefixed(prefixes[2], decoded.failure());
  out.raster = std::move(decoded).value();
  return out;
}

Result<Raster> decode_icns_icon(const IcnsFamily& family, const IcnsIconType& icon) {
  const TypeInfo* t = type_info(icon.type);
  const IcnsElement* e = find_element(family, icon.type);
  if (!t || !e) return Failure{"icon " + icns_type_name(icon.type) + " not in the family"};
  const std::uint8_t* base = family.bytes->data();
  const std::uint8_t* p = base + e->offset;
  const std::size_t n = e->length;
  const std::size_t pixels = std::size_t(t->width) * t->height;
  switch (t->kind) {
    case Kind::Encoded: return decode_encoded(*t, p, n);
    case Kind::Rgb24: {
      std::vector<std::uint8_t> rgba(pixels * 4);
      const IcnsElement* m = find_element(family, t->mask);
      // Four bytes per pixel mean unpacked data, 1024 bytes for 16x16. The first byte of each
      // pixel is skipped and the alpha still comes from the mask element.
      if (n == pixels * 4) {
        for (std::size_t i = 0; i < pixels; ++i) std::memcpy(&rgba[i * 4], p + i * 4 + 1, 3);
      } else {
        const std::uint8_t* q = p;
        const std::uint8_t* end = p + n;
        // it32 data begins with four zero bytes.
        if (t->type == fourcc("it32") && n >= 4 && be32(p) == 0) q += 4;
        // Red, green and blue are packed one after the other; `q` carries the position from plane
        // to plane.
        for (int c = 0; c < 3; ++c)
          if (!unpack_rle(q, end, rgba.data() + c, pixels, 4))
            return Failure{"icon " + icns_type_name(t->type) + " data is truncated or malformed"};
      }
      for (std::size_t i = 0; i < pixels; ++i) rgba[i * 4 + 3] = base[m->offset + i];
      return Raster{t->width, t->height, 4, std::move(rgba)};
    }
    case Kind::Mono:
    case Kind::Icon1: {
      const std::uint8_t* mask = t->kind == Kind::Mono ? p + mono_bytes(*t) : nullptr;
      std::vector<std::uint8_t> ga(pixels * 2);
      for (std::size_t i = 0; i < pixels; ++i) {
        // Comes out as grey and alpha pairs. A set image bit is black and a set mask bit is
        // opaque; without a mask the whole icon is opaque.
        ga[i * 2] = bit_at(p, i) ? 0 : 255;
        ga[i * 2 + 1] = !mask || bit_at(mask, i) ? 255 : 0;
      }
      return Raster{t->width, t->height, 2, std::move(ga)};
    }
    case Kind::Indexed4:
    case Kind::Indexed8: {
      const IcnsElement* m = find_element(family, t->mask);
      // The mask element starts with its own 1-bit image, which is skipped. The table pairs each
      // icon with a mask of the same size, so the icon's mono_bytes is the right distance.
      const std::uint8_t* mask = base + m->offset + mono_bytes(*t);
      std::vector<std::uint8_t> rgba(pixels * 4);
      for (std::size_t i = 0; i < pixels; ++i) {
        // Two pixels share a byte at 4 bits, the left one in the high half: 0x3f gives index 3,
        // then 15.
        std::uint8_t index = t->kind == Kind::Indexed8 ? p[i] : std::uint8_t(i % 2 ? p[i / 2] & 15 : p[i / 2] >> 4);
        if (t->kind == Kind::Indexed8) palette8(index, &rgba[i * 4]);
        else palette4(index, &rgba[i * 4]);
        rgba[i * 4 + 3] = bit_at(mask, i) ? 255 : 0;
      }
      return Raster{t->width, t->height, 4, std::move(rgba)};
    }
  }
  return Failure{"unsupported icon type " + icns_type_name(t->type)};
}

}  // namespace pelura
