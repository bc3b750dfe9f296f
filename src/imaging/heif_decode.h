#pragma once
// HEIC/HEIF through libheif: the primary image for display, or the smallest
// image of the file (its own thumbnails included) that covers a thumbnail.
// Pictures come out as 8-bit interleaved RGB, turned and mirrored as the
// file's transformations say.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <memory>
#include <string>

#include "core/result.h"
#include "imaging/image_bytes.h"

struct heif_context;
struct heif_image_handle;
struct heif_image;

namespace pelura {

// Decoded pixels; the rows stay in libheif's own buffer.
struct HeifPicture {
  std::shared_ptr<heif_image> image;
  const std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  ImageBytes icc_profile;  // empty when the file has none
  // Set by decode_primary_ycc420: the three planes instead of RGB rows.
  const std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  std::size_t plane_strides[3] = {0, 0, 0};
};

class HeifReader {
 public:
  HeifReader();
  ~HeifReader();
  HeifReader(const HeifReader&) = delete;
  HeifReader& operator=(const HeifReader&) = delete;

  // The bytes must outlive the reader; they are not copied. Fails with
  // libheif's text.
  Status open(const ImageBytes& file);

  // The primary image's size as displayed (after rotation).
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

  // True when every HEVC configuration found in the file's boxes stores
  // colour at half resolution both ways (4:2:0), so an encoder may keep it so.
  bool chroma_halved() const { return chroma_halved_; }

  // True when the primary image is 8-bit 4:2:0 YCbCr in the JPEG's own
  // matrix and range (BT.601, full), so its planes can be written as they are.
  bool primary_is_jpeg_ycc420() const;

  Result<HeifPicture> decode_primary();
  // The primary image as its own Y, Cb and Cr planes.
  Result<HeifPicture> decode_primary_ycc420();
  // The smallest of the primary's thumbnails whose longer side is at least
  // `longer`; nothing when none is, or when none of those decodes.
  std::optional<HeifPicture> decode_thumbnail_covering(std::uint32_t longer);

 private:
  Result<HeifPicture> decode(heif_image_handle* handle);
  void read_icc_profile(HeifPicture& picture) const;

  heif_context* context_ = nullptr;
  heif_image_handle* primary_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  bool chroma_halved_ = false;
};

}  // namespace pelura
