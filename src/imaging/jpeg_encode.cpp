/*
 * Compresses pixels to JPEG in memory through libjpeg, either from interleaved rows or from ready
 * 4:2:0 planes. Both entry points check the size and pass two callbacks, for settings and for
 * rows, to one shared function that runs the library's calls in their required order. Output goes
 * through a destination manager straight into the vector that is returned. Errors inside libjpeg
 * leave by a long jump to that shared function.
 */
#include "imaging/jpeg_encode.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace pelura {
namespace {

struct ErrorManager {
  // Must stay the first member: libjpeg only knows this part, and on_error casts its pointer back
  // to the whole struct.
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  // libjpeg does not expect error_exit to return. The text is formatted before the jump, while the
  // library's state is still intact.
  std::longjmp(err->jump, 1);
}

void no_output(j_common_ptr) {}

// Grows a vector in steps, so the encoder writes into the answer's buffer.
struct VectorDestination {
  // First for the same reason as in ErrorManager: the callbacks cast cinfo->dest back.
  jpeg_destination_mgr base;
  ImageBytes* out;
};

constexpr std::size_t STEP = 1 << 20;

void init_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // The vector's size is the space offered to libjpeg, not the bytes written; term_destination
  // sets the true length. Capacity reserved earlier is kept.
  dest->out->resize(STEP);
  dest->base.next_output_byte = dest->out->data();
  dest->base.free_in_buffer = dest->out->size();
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  // libjpeg calls this when the buffer is full, so all of it counts as written. Growth goes from 1
  // MiB to 2, 3 and then 4.5. The resize may move the data, so both the pointer and the free count
  // are set anew.
  const std::size_t used = dest->out->size();
  dest->out->resize(used + std::max(STEP, used / 2));
  dest->base.next_output_byte = dest->out->data() + used;
  dest->base.free_in_buffer = dest->out->size() - used;
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->base.free_in_buffer);
}

// The APP2 form ICC profiles take in a JPEG: "ICC_PROFILE\0", sequence number, count.
void write_icc_profile(j_compress_ptr cinfo, const ImageBytes& icc) {
  // A marker holds at most 65533 bytes after its length field, and 14 of them go to the name, its
  // zero byte and the two counters. A profile of 100000 bytes takes two markers, with 65519 and
  // 34481 bytes.
  constexpr std::size_t OVERHEAD = 14, MAX_CHUNK = 65533 - OVERHEAD;
  const std::size_t count = (icc.size() + MAX_CHUNK - 1) / MAX_CHUNK;
  // The count has to fit in one byte. A larger profile is left out and the picture is written
  // without it.
  if (count > 255) return;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t offset = i * MAX_CHUNK;
    const std::size_t length = std::min(MAX_CHUNK, icc.size() - offset);
    jpeg_write_m_header(cinfo, JPEG_APP0 + 2, static_cast<unsigned>(length + OVERHEAD));
    for (const char* c = "ICC_PROFILE"; *c; ++c) jpeg_write_m_byte(cinfo, *c);
    jpeg_write_m_byte(cinfo, 0);
    jpeg_write_m_byte(cinfo, static_cast<int>(i + 1));
    jpeg_write_m_byte(cinfo, static_cast<int>(count));
    for (std::size_t k = 0; k < length; ++k) jpeg_write_m_byte(cinfo, icc[offset + k]);
  }
}

Status check_size(std::uint32_t width, std::uint32_t height) {
  // Refusing 0 also matters to PlaneRows, which subtracts 1 from width and height.
  if (width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return Failure{"image size " + std::to_string(width) + "x" + std::to_string(height) + " cannot be written as JPEG"};
  return {};
}

// One compression into a buffer of `reserve` bytes: `configure` runs after
// jpeg_set_defaults, `write_rows` after the markers. A libjpeg error jumps
// back here and becomes the failure text.
template <typename Configure, typename WriteRows>
Result<ImageBytes> compress(std::uint32_t width, std::uint32_t height, int components, J_COLOR_SPACE color_space,
                            std::size_t reserve, const ImageBytes& icc_profile, Configure configure,
                            WriteRows write_rows) {
  // Zeroed so that jpeg_destroy_compress can run even if the error comes from jpeg_create_compress
  // itself.
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = on_error;
  err.base.output_message = no_output;
  // On the heap, so its state survives the jump back from an error.
  auto out = std::make_unique<ImageBytes>();
  out->reserve(reserve);
  VectorDestination dest{};
  // Has to be set before the first libjpeg call that can fail. The jump runs no destructors, so
  // `configure` and `write_rows` must not hold objects that need one while they call libjpeg.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return Failure{err.message};
  }
  // Clears everything in cinfo but the error manager, so the destination and image fields are set
  // after it. jpeg_set_defaults in turn needs the input colour space.
  jpeg_create_compress(&cinfo);
  dest.base.init_destination = init_destination;
  dest.base.empty_output_buffer = empty_output_buffer;
  dest.base.term_destination = term_destination;
  dest.out = out.get();
  cinfo.dest = &dest.base;
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = components;
  cinfo.in_color_space = color_space;
  jpeg_set_defaults(&cinfo);
  configure(cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  // Markers can only be written between the start and the first row.
  if (!icc_profile.empty()) write_icc_profile(&cinfo, icc_profile);
  write_rows(cinfo);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::move(*out);
}

}  // namespace

Result<ImageBytes> encode_jpeg(const JpegSource& source, int quality, const ImageBytes& icc_profile,
                               JpegChroma chroma) {
  if (auto fits = check_size(source.width, source.height); !fits) return std::move(fits).failure();
  if (source.channels != 1 && source.channels != 3) return Failure{"unsupported channel count"};
  // Room for as many bytes as there are samples, reserved once: growing a
  // large buffer step by step copies it again at every step.
  const std::size_t reserve = std::size_t(source.width) * source.height * source.channels + STEP;
  return compress(
      source.width, source.height, static_cast<int>(source.channels), source.channels == 3 ? JCS_RGB : JCS_GRAYSCALE,
      reserve, icc_profile,
      [&](jpeg_compress_struct& cinfo) {
        jpeg_set_quality(&cinfo, quality, TRUE);
        // Full-resolution colour from quality 90 up, unless the caller asked otherwise. In the
        // remaining cases libjpeg's default stands, which halves the chroma of colour pictures
        // both ways.
        if (quality >= 90 && chroma == JpegChroma::by_quality)
          for (int i = 0; i < cinfo.num_components; ++i)
            cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
      },
      [&](jpeg_compress_struct& cinfo) {
        while (cinfo.next_scanline < cinfo.image_height) {
          // libjpeg's row type is not const, but the compressor only reads the rows.
          JSAMPROW row[1] = {const_cast<JSAMPLE*>(source.pixels + std::size_t(cinfo.next_scanline) * source.stride)};
          jpeg_write_scanlines(&cinfo, row, 1);
        }
      });
}

namespace {

// Rows of one plane copied into a block-aligned buffer, edges repeated.
struct PlaneRows {
  const std::uint8_t* plane;
  std::size_t stride;
  std::uint32_t width, height, padded_width;
  std::vector<std::uint8_t> buffer;
  std::vector<JSAMPROW> rows;

  PlaneRows(const std::uint8_t* p, std::size_t s, std::uint32_t w, std::uint32_t h, std::uint32_t pw, int count)
      : plane(p), stride(s), width(w), height(h), padded_width(pw), buffer(std::size_t(pw) * count), rows(count) {
    for (int i = 0; i < count; ++i) rows[i] = buffer.data() + std::size_t(i) * pw;
  }
  // Each call overwrites the buffer, so the returned rows hold only until the next one. Rows past
  // the end repeat the last: with height 20, a fill of 16 from row 16 gives rows 16 to 19, then
  // row 19 twelve more times.
  JSAMPARRAY fill(std::uint32_t first_row) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::uint32_t y = std::min(first_row + std::uint32_t(i), height - 1);
      std::memcpy(rows[i], plane + std::size_t(y) * stride, width);
      std::memset(rows[i] + width, rows[i][width - 1], padded_width - width);
    }
    return rows.data();
  }
};

}  // namespace

Result<ImageBytes> encode_jpeg_ycc420(const JpegYcc420Source& source, int quality, const ImageBytes& icc_profile) {
  if (auto fits = check_size(source.width, source.height); !fits) return std::move(fits).failure();
  // Odd sizes round up, so the last column and row keep their chroma. A width of 1001 gives 501
  // chroma samples, padded to 504, beside luma padded to 1008.
  const std::uint32_t chroma_w = (source.width + 1) / 2, chroma_h = (source.height + 1) / 2;
  const std::uint32_t padded = (source.width + 15) / 16 * 16;
  // Built out here, so an error jump inside compress does not skip the release of their buffers.
  PlaneRows y(source.y, source.y_stride, source.width, source.height, padded, 16);
  PlaneRows cb(source.cb, source.cb_stride, chroma_w, chroma_h, padded / 2, 8);
  PlaneRows cr(source.cr, source.cr_stride, chroma_w, chroma_h, padded / 2, 8);
  return compress(
      source.width, source.height, 3, JCS_YCbCr, std::size_t(source.width) * source.height * 3 / 2 + STEP, icc_profile,
      [&](jpeg_compress_struct& cinfo) {
        jpeg_set_colorspace(&cinfo, JCS_YCbCr);
        jpeg_set_quality(&cinfo, quality, TRUE);
        // Raw input bypasses libjpeg's colour conversion and downsampling. The sampling factors
        // are set after jpeg_set_colorspace because that call writes them too, and they must match
        // the planes: 2x2 for Y, 1x1 for Cb and Cr.
        cinfo.raw_data_in = TRUE;
        cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 2;
        for (int i = 1; i < 3; ++i) cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
      },
      [&](jpeg_compress_struct& cinfo) {
        while (cinfo.next_scanline < cinfo.image_height) {
          const std::uint32_t row = cinfo.next_scanline;
          // One call takes a full row of blocks: 16 luma rows and 8 of each chroma plane.
          // next_scanline moves on by 16, so a height of 1000 ends with the call at row 992, its
          // missing rows filled by repetition.
          JSAMPARRAY planes[3] = {y.fill(row), cb.fill(row / 2), cr.fill(row / 2)};
          jpeg_write_raw_data(&cinfo, planes, 16);
        }
      });
}

}  // namespace pelura
