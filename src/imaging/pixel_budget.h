#pragma once
// One process-wide budget for the memory that decoding, converting and
// rendering pixels take. Each piece of heavy work asks for the bytes it will
// need and waits, in the order the requests came, until they fit beside the
// work already running; nothing fails for want of room. Work larger than the
// whole budget runs alone.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "imaging/file_snapshot.h"
#include "imaging/pdf_render.h"

namespace pelura {

class PixelBudget;

// Bytes held from the budget until released or destroyed. A thread holding
// a lease gets empty leases for any further request, so nested work never
// waits on itself.
class PixelLease {
 public:
  PixelLease() = default;
  PixelLease(PixelLease&& other) noexcept;
  PixelLease& operator=(PixelLease&& other) noexcept;
  ~PixelLease() { release(); }

  // Grows or shrinks to `bytes` when that fits at once; never waits.
  bool try_resize(std::uint64_t bytes);
  void release();
  std::uint64_t bytes() const { return bytes_; }

 private:
  friend class PixelBudget;
  PixelLease(PixelBudget* budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
  PixelBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

class PixelBudget {
 public:
  explicit PixelBudget(std::uint64_t capacity) : capacity_(capacity) {}

  // Waits for its turn and for room.
  PixelLease acquire(std::uint64_t bytes);

  std::uint64_t capacity() const { return capacity_; }
  std::uint64_t in_use() const;
  // The most held at once since the start, or since the peak was restarted.
  std::uint64_t peak() const;
  // Restarts the peak from what is held now.
  void restart_peak();
  // Requests waiting for their turn or for room.
  std::uint64_t waiting() const;

 private:
  friend class PixelLease;
  bool try_resize(PixelLease& lease, std::uint64_t bytes);
  void release(PixelLease& lease);

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t in_use_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t holders_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
};

// The budget all of the viewer's pixel work shares: 1 GiB, or less when
// ImageMagick's own memory and map limits (a system policy) allow less, so
// its pixel caches never spill to disk or run out under load.
inline constexpr std::uint64_t PIXEL_BUDGET_BYTES = 1ull << 30;
PixelBudget& pixel_budget();

// A file read whole under the budget, together with the lease that covers
// its bytes and the work `measure` says it will need beside them (0 when
// the bytes tell nothing). Requests wait with no bytes in memory: a file
// whose work does not fit at once is dropped, waited for and read again.
struct BudgetedFile {
  FileSnapshot snap;
  PixelLease lease;
};
using WorkMeasure = std::function<std::uint64_t(const ImageBytes&)>;
BudgetedFile read_file_within_budget(const std::string& path, const WorkMeasure& measure,
                                     std::uint64_t max_bytes = MAX_FILE_BYTES);

// The document opened under the budget, with `lease` covering its bytes and
// the render of its first page at `dpi`, `per_pixel` bytes per rendered
// pixel. A page the renderer refuses for its size costs nothing more.
Result<PdfDocument> open_pdf_within_budget(const std::string& path, float dpi, std::uint64_t per_pixel,
                                           PixelLease& lease);

// Bytes for the work on width x height pixels at `per_pixel` bytes each.
inline std::uint64_t pixel_work_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel) {
  return width * height * per_pixel;
}

// The same for an image ImageMagick reads; nothing for one it refuses from
// its header (above its pixel or side limit), which never takes the memory.
std::uint64_t magick_work_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel);

}  // namespace pelura
