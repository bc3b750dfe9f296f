/*
 * Builds and recognises RGBA buffers that carry their size in a trailer behind the pixels, and
 * turns pixels upright beforehand. orient_rgba makes a new buffer and updates the caller's width
 * and height, which are then the values finish_pixel_frame needs. pixel_frame_size reads the same
 * layout back and rejects a buffer whose length disagrees with it.
 */
#include "imaging/pixel_frame.h"

#include <cstddef>
#include <cstring>
#include <utility>

namespace pelura {
namespace {

constexpr char kMark[] = "PLFRAME1";

void put_le32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = std::uint8_t(v >> (8 * i));
}

std::uint32_t le32(const std::uint8_t* at) {
  return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

}  // namespace

void finish_pixel_frame(ImageBytes& rgba, std::uint32_t width, std::uint32_t height) {
  const std::size_t at = rgba.size();
  // The old size is kept because the trailer starts there, and data() is read only after the
  // resize, which may move the buffer. For 2 x 1 pixels the width goes to byte 8, the height to 12
  // and the mark to 16, 24 bytes in all.
  rgba.resize(at + PIXEL_FRAME_TRAILER);
  put_le32(rgba.data() + at, width);
  put_le32(rgba.data() + at + 4, height);
  std::memcpy(rgba.data() + at + 8, kMark, 8);
}

std::optional<ImageSize> pixel_frame_size(const ImageBytes& bytes) {
  if (bytes.size() < PIXEL_FRAME_TRAILER) return std::nullopt;
  const std::uint8_t* trailer = bytes.data() + bytes.size() - PIXEL_FRAME_TRAILER;
  if (std::memcmp(trailer + 8, kMark, 8) != 0) return std::nullopt;
  const std::uint32_t width = le32(trailer), height = le32(trailer + 4);
  if (width == 0 || height == 0 || std::uint64_t(width) * height * 4 != bytes.size() - PIXEL_FRAME_TRAILER)
    return std::nullopt;
  return ImageSize{width, height};
}

ImageBytes orient_rgba(const ImageBytes& rgba, std::uint32_t& width, std::uint32_t& height, int orientation) {
  const std::size_t w = width, h = height;
  ImageBytes out;
  // Reserving the trailer's bytes lets finish_pixel_frame grow this buffer without moving the
  // pixels.
  out.reserve(w * h * 4 + PIXEL_FRAME_TRAILER);
  out.resize(w * h * 4);
  if (orientation < 2 || orientation > 8) {
    std::memcpy(out.data(), rgba.data(), out.size());
    return out;
  }
  const bool swapped = orientation >= 5;
  const auto out_w = std::ptrdiff_t(swapped ? h : w);
  const auto last_x = std::ptrdiff_t(w) - 1, last_y = std::ptrdiff_t(h) - 1;
  // Where source pixel (x, y) lands: dx = x0 + dx_dx * x + dx_dy * y, and dy likewise.
  struct Turn {
    std::ptrdiff_t x0, dx_dx, dx_dy, y0, dy_dx, dy_dy;
  };
  const Turn turns[] = {
      {last_x, -1, 0, 0, 0, 1},        // 2: mirrored
      {last_x, -1, 0, last_y, 0, -1},  // 3: half a turn
      {0, 1, 0, last_y, 0, -1},        // 4: upside down
      {0, 0, 1, 0, 1, 0},              // 5: transposed
      {last_y, 0, -1, 0, 1, 0},        // 6: a quarter turn clockwise
      {last_y, 0, -1, last_x, -1, 0},  // 7: transversed
      {0, 0, 1, last_x, -1, 0},        // 8: a quarter turn anticlockwise
  };
  const Turn& t = turns[orientation - 2];
  // One source pixel right or down becomes a fixed step in the output index. For orientation 6 and
  // a 3 x 2 source, out_w is 2, the start is 1, step_x is 2 and step_y is -1: the first row lands
  // at 1, 3, 5 and the second at 0, 2, 4.
  const std::ptrdiff_t step_x = t.dy_dx * out_w + t.dx_dx, step_y = t.dy_dy * out_w + t.dx_dy;
  const auto* src = reinterpret_cast<const std::uint32_t*>(rgba.data());
  auto* dst = reinterpret_cast<std::uint32_t*>(out.data());
  std::ptrdiff_t row = t.y0 * out_w + t.x0;
  for (std::size_t y = 0; y < h; ++y, row += step_y) {
    const std::uint32_t* from = src + y * w;
    std::ptrdiff_t at = row;
    for (std::size_t x = 0; x < w; ++x, at += step_x) dst[at] = from[x];
  }
  if (swapped) std::swap(width, height);
  return out;
}

}  // namespace pelura
