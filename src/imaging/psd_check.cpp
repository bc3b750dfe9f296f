/*
 * Walks a PSD's sections by their declared lengths and fails when one runs past the end of the
 * buffer. Reader holds the position and an ok flag that stays false once cleared, so
 * check_psd_length can chain reads and test it afterwards. No pixels are decoded.
 */
#include "imaging/psd_check.h"

#include <cstdint>

namespace pelura {
namespace {

struct Reader {
  const ImageBytes& bytes;
  std::uint64_t pos = 0;
  bool ok = true;

  std::uint64_t be(int n) {
    if (pos + n > bytes.size()) {
      ok = false;
      return 0;
    }
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | bytes[pos + i];
    pos += n;
    return v;
  }
  void skip(std::uint64_t n) {
    // Comparing with the bytes left, instead of adding n to pos, keeps a huge 8-byte length from
    // wrapping around.
    if (n > bytes.size() - pos) ok = false;
    else pos += n;
  }
};

}  // namespace

Status check_psd_length(const ImageBytes& bytes) {
  const Failure eof{"unexpected end-of-file"};
  Reader r{bytes};
  if (bytes.size() < 26) return eof;
  r.skip(4);
  const std::uint64_t version = r.be(2);
  if (version != 1 && version != 2) return {};  // the reader names the fault itself
  r.skip(6);
  const std::uint64_t channels = r.be(2), rows = r.be(4), columns = r.be(4), depth = r.be(2);
  r.skip(2);
  const int wide = version == 2 ? 8 : 4;  // large documents use 8-byte section lengths
  r.skip(r.be(4));                        // colour mode data
  r.skip(r.be(4));                        // image resources
  r.skip(r.be(wide));                     // layers and masks
  const std::uint64_t compression = r.be(2);
  if (!r.ok) return eof;
  const std::uint64_t scanlines = channels * rows;
  if (compression == 0) {
    // Each row is rounded up to whole bytes: 100 columns at depth 1 take (100 + 7) / 8 = 13.
    r.skip(scanlines * ((columns * depth + 7) / 8));
  } else if (compression == 1) {
    std::uint64_t total = 0;
    // Sums the table of packed row lengths; stopping at the first failed read keeps a false row
    // count from spinning on.
    for (std::uint64_t i = 0; i < scanlines && r.ok; ++i) total += r.be(version == 2 ? 4 : 2);
    r.skip(total);
  } else if (r.pos >= bytes.size()) {
    r.ok = false;
  }
  if (!r.ok) return eof;
  return {};
}

}  // namespace pelura
