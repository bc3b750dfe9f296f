/*
 * Builds a whole TIFF-structured file in memory: tag entries are collected for one or two
 * directories, then laid out in two passes. The first pass only adds up sizes to fix the offset of
 * every directory and blob; the second writes the bytes in the same order, so both must count and
 * round alike. Entries that hold an offset carry a zero and a marker until the second pass fills
 * them in.
 */
#pragma once
// A minimal DNG writer: an uncompressed 16-bit RGGB mosaic, optionally under
// an IFD0 that holds a JPEG preview (the raw image then sits in a SubIFD, as
// cameras and converters lay it out).
#include <cstdint>
#include <string>
#include <vector>

namespace pelura::testing {

class DngWriter {
 public:
  // mosaic: width * height samples, row by row.
  static std::vector<std::uint8_t> make(std::uint32_t width, std::uint32_t height,
                                        const std::vector<std::uint16_t>& mosaic,
                                        const std::vector<std::uint8_t>& preview_jpeg = {},
                                        std::uint32_t preview_width = 0, std::uint32_t preview_height = 0,
                                        int orientation = 1) {
    DngWriter w;
    std::vector<std::uint8_t> raw(mosaic.size() * 2);
    // Low byte first, to match the II header: 0x1234 is stored as 34 12.
    for (std::size_t i = 0; i < mosaic.size(); ++i) raw[2 * i] = mosaic[i] & 0xff, raw[2 * i + 1] = mosaic[i] >> 8;
    const bool preview = !preview_jpeg.empty();
    // Entries are added in ascending tag order, as TIFF requires; layout writes them in the order
    // given and does not sort.
    Ifd raw_ifd;
    raw_ifd.add_long(254, 0);
    raw_ifd.add_long(256, width);
    raw_ifd.add_long(257, height);
    raw_ifd.add_short(258, {16});
    raw_ifd.add_short(259, {1});
    raw_ifd.add_short(262, {32803});
    raw_ifd.add_blob_offset(273, 1);  // strip offset, filled in below
    // Orientation and the DNG tags go into the first directory, so the raw one gets them only when
    // there is no preview.
    if (!preview) raw_ifd.add_short(274, {std::uint16_t(orientation)});
    raw_ifd.add_short(277, {1});
    raw_ifd.add_long(278, height);
    raw_ifd.add_long(279, std::uint32_t(raw.size()));
    raw_ifd.add_short(33421, {2, 2});
    raw_ifd.add(33422, 1, 4, {0, 1, 1, 2});
    if (!preview) w.add_dng_tags(raw_ifd);
    if (!preview) return w.layout({raw_ifd}, {raw});

    Ifd ifd0;
    ifd0.add_long(254, 1);
    ifd0.add_long(256, preview_width);
    ifd0.add_long(257, preview_height);
    ifd0.add_short(258, {8, 8, 8});
    ifd0.add_short(259, {7});
    ifd0.add_short(262, {6});
    ifd0.add_blob_offset(273, 1);
    ifd0.add_short(274, {std::uint16_t(orientation)});
    ifd0.add_short(277, {3});
    ifd0.add_long(278, preview_height);
    ifd0.add_long(279, std::uint32_t(preview_jpeg.size()));
    ifd0.add_subifd(330);
    w.add_dng_tags(ifd0);
    // Directories and blobs must be in the same order, because layout pairs them by index.
    return w.layout({ifd0, raw_ifd}, {preview_jpeg, raw});
  }

 private:
  struct Entry {
    std::uint16_t tag, type;
    std::uint32_t count;
    // Little-endian value bytes; up to 4 are stored inside the entry, longer ones after the
    // directory.
    std::vector<std::uint8_t> data;
    int blob = 0;         // 1-based blob whose offset this entry holds
    bool subifd = false;  // holds the offset of the second IFD
  };
  struct Ifd {
    std::vector<Entry> entries;
    void add(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::vector<std::uint8_t> data) {
      entries.push_back({tag, type, count, std::move(data)});
    }
    void add_short(std::uint16_t tag, std::vector<std::uint16_t> values) {
      std::vector<std::uint8_t> d;
      for (auto v : values) d.push_back(v & 0xff), d.push_back(v >> 8);
      add(tag, 3, std::uint32_t(values.size()), d);
    }
    void add_long(std::uint16_t tag, std::uint32_t v) { add(tag, 4, 1, le32(v)); }
    void add_blob_offset(std::uint16_t tag, int blob) {
      // Four placeholder bytes keep the entry's size fixed, so the sizes added up before the
      // offset is known stay right.
      add_long(tag, 0);
      entries.back().blob = blob;
    }
    void add_subifd(std::uint16_t tag) {
      add_long(tag, 0);
      entries.back().subifd = true;
    }
  };

  static std::vector<std::uint8_t> le32(std::uint32_t v) {
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  }

  void add_dng_tags(Ifd& ifd) {
    ifd.add(50706, 1, 4, {1, 4, 0, 0});
    const std::string model = "Test Camera";
    // The count includes the closing NUL that is appended just after: 11 characters give a count
    // of 12.
    ifd.add(50708, 2, std::uint32_t(model.size() + 1), std::vector<std::uint8_t>(model.begin(), model.end()));
    ifd.entries.back().data.push_back(0);
    std::vector<std::uint8_t> matrix;  // identity, SRATIONAL
    for (int i = 0; i < 9; ++i) {
      // i % 4 == 0 holds for 0, 4 and 8, the diagonal of the 3 x 3 matrix. Each value is a 4-byte
      // numerator and a 4-byte denominator, so nine of them make 72 bytes.
      auto num = le32(i % 4 == 0 ? 1 : 0), den = le32(1);
      matrix.insert(matrix.end(), num.begin(), num.end());
      matrix.insert(matrix.end(), den.begin(), den.end());
    }
    ifd.add(50721, 10, 9, matrix);
  }

  // Header, the IFDs each followed by their out-of-line values, then blobs.
  std::vector<std::uint8_t> layout(std::vector<Ifd> ifds, const std::vector<std::vector<std::uint8_t>>& blobs) {
    std::vector<std::uint32_t> ifd_at(ifds.size());
    std::uint32_t at = 8;
    for (std::size_t i = 0; i < ifds.size(); ++i) {
      ifd_at[i] = at;
      // A 2-byte entry count, 12 bytes an entry and the 4-byte offset of the next directory.
      // Without a preview, 16 entries take 198 bytes, the model 12 and the matrix 72, so the raw
      // samples start at 8 + 282 = 290.
      at += 2 + 12 * std::uint32_t(ifds[i].entries.size()) + 4;
      for (const auto& e : ifds[i].entries)
        if (e.data.size() > 4) at += std::uint32_t((e.data.size() + 1) & ~std::size_t(1));
    }
    std::vector<std::uint32_t> blob_at(blobs.size());
    for (std::size_t i = 0; i < blobs.size(); ++i) {
      blob_at[i] = at;
      at += std::uint32_t((blobs[i].size() + 1) & ~std::size_t(1));
    }
    std::vector<std::uint8_t> out = {'I', 'I', 42, 0, 8, 0, 0, 0};
    for (std::size_t i = 0; i < ifds.size(); ++i) {
      auto& entries = ifds[i].entries;
      const std::uint32_t start = ifd_at[i];
      std::uint32_t extra = start + 2 + 12 * std::uint32_t(entries.size()) + 4;
      std::vector<std::uint8_t> tail;
      out.push_back(std::uint8_t(entries.size())), out.push_back(std::uint8_t(entries.size() >> 8));
      for (auto& e : entries) {
        // The blob used by this IFD is the one with its own index (preview
        // for IFD0 when there is a SubIFD, raw otherwise).
        if (e.blob) e.data = le32(blob_at[ifds.size() == 1 ? 0 : i]);
        if (e.subifd) e.data = le32(ifd_at[1]);
        out.push_back(std::uint8_t(e.tag)), out.push_back(std::uint8_t(e.tag >> 8));
        out.push_back(std::uint8_t(e.type)), out.push_back(std::uint8_t(e.type >> 8));
        auto c = le32(e.count);
        out.insert(out.end(), c.begin(), c.end());
        if (e.data.size() <= 4) {
          std::vector<std::uint8_t> v = e.data;
          v.resize(4, 0);
          out.insert(out.end(), v.begin(), v.end());
        } else {
          auto o = le32(extra + std::uint32_t(tail.size()));
          out.insert(out.end(), o.begin(), o.end());
          tail.insert(tail.end(), e.data.begin(), e.data.end());
          // The same rounding to even as in the size pass; without it an odd length would shift
          // everything after it by one byte.
          if (tail.size() % 2) tail.push_back(0);
        }
      }
      // No next directory: the second one is reached only through the entry marked subifd.
      auto next = le32(0);
      out.insert(out.end(), next.begin(), next.end());
      out.insert(out.end(), tail.begin(), tail.end());
    }
    for (const auto& b : blobs) {
      out.insert(out.end(), b.begin(), b.end());
      if (b.size() % 2) out.push_back(0);
    }
    return out;
  }
};

}  // namespace pelura::testing
