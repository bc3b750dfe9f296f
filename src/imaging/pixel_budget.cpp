/*
 * Admits memory-heavy work in ticket order against a shared byte capacity, and loads files and
 * PDFs under it. The two loaders first lease the file's size, load it, work out the full need and
 * try to resize the lease in place. If that does not fit, they drop both data and lease, queue
 * again for the full need and reload. The counters are guarded by the budget's mutex, while
 * leases_held is per thread and marks nested requests.
 */
#include "imaging/pixel_budget.h"

#include <sys/stat.h>

#include <algorithm>

#include "imaging/magick_wand.h"

namespace pelura {
namespace {

// Whether this thread holds a lease already.
thread_local int leases_held = 0;

}  // namespace

// The source is emptied so that its destructor does not give the same bytes back twice.
PixelLease::PixelLease(PixelLease&& other) noexcept : budget_(other.budget_), bytes_(other.bytes_) {
  other.budget_ = nullptr;
  other.bytes_ = 0;
}

PixelLease& PixelLease::operator=(PixelLease&& other) noexcept {
  if (this != &other) {
    release();
    budget_ = other.budget_;
    bytes_ = other.bytes_;
    other.budget_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

bool PixelLease::try_resize(std::uint64_t bytes) {
  if (!budget_) return true;  // nested work: the outer lease covers it
  return budget_->try_resize(*this, bytes);
}

void PixelLease::release() {
  if (budget_) budget_->release(*this);
}

PixelLease PixelBudget::acquire(std::uint64_t bytes) {
  if (leases_held > 0) return PixelLease();
  std::unique_lock lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  // Only the ticket being served may enter, so a small request cannot overtake a large one. With
  // capacity 1000 and 700 in use, a request for 400 waits, and a later one for 200 waits behind
  // it. With no holders, a request of any size enters.
  changed_.wait(lock, [&] { return serving_ == ticket && (holders_ == 0 || in_use_ + bytes <= capacity_); });
  ++serving_;
  ++holders_;
  in_use_ += bytes;
  peak_ = std::max(peak_, in_use_);
  ++leases_held;
  changed_.notify_all();  // the next in line may fit as well
  return PixelLease(this, bytes);
}

bool PixelBudget::try_resize(PixelLease& lease, std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t others = in_use_ - lease.bytes_;
  // Shrinking always succeeds, and a sole holder may grow past the capacity. With capacity 1000
  // and 500 held by others, a lease of 300 can grow to 500 but not to 501; a refusal leaves it
  // unchanged.
  if (bytes > lease.bytes_ && holders_ > 1 && others + bytes > capacity_) return false;
  in_use_ = others + bytes;
  peak_ = std::max(peak_, in_use_);
  lease.bytes_ = bytes;
  changed_.notify_all();
  return true;
}

// Must run on the thread that acquired the lease, because leases_held is counted down for the
// calling thread.
void PixelBudget::release(PixelLease& lease) {
  {
    std::lock_guard lock(mutex_);
    in_use_ -= lease.bytes_;
    --holders_;
  }
  --leases_held;
  lease.budget_ = nullptr;
  lease.bytes_ = 0;
  changed_.notify_all();
}

std::uint64_t PixelBudget::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

std::uint64_t PixelBudget::waiting() const {
  std::lock_guard lock(mutex_);
  // Tickets handed out minus tickets admitted: three issued and one admitted leave 2.
  return next_ticket_ - serving_;
}

std::uint64_t PixelBudget::peak() const {
  std::lock_guard lock(mutex_);
  return peak_;
}

void PixelBudget::restart_peak() {
  std::lock_guard lock(mutex_);
  peak_ = in_use_;
}

std::uint64_t magick_work_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t per_pixel) {
  // The sides are checked first, so the product cannot overflow when it is reached.
  if (width > magick::MAX_IMAGE_SIDE || height > magick::MAX_IMAGE_SIDE || width * height > magick::MAX_IMAGE_PIXELS)
    return 0;
  return pixel_work_bytes(width, height, per_pixel);
}

PixelBudget& pixel_budget() {
  static PixelBudget budget(std::min(PIXEL_BUDGET_BYTES, magick::pixel_cache_room()));
  return budget;
}

BudgetedFile read_file_within_budget(const std::string& path, const WorkMeasure& measure, std::uint64_t max_bytes) {
  struct stat st {};
  std::uint64_t size = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
  if (size > max_bytes) size = 0;  // refused unread below
  BudgetedFile out{FileSnapshot{}, pixel_budget().acquire(size)};
  for (int attempt = 0;; ++attempt) {
    out.snap = read_file_snapshot(path, max_bytes);
    if (!out.snap.ok()) return out;
    const std::uint64_t need = out.snap.bytes.size() + measure(out.snap.bytes);
    // The third attempt returns the file even if the resize is refused, so a file that keeps
    // growing cannot loop forever.
    if (out.lease.try_resize(need) || attempt == 2) return out;
    // Wait for room without holding the bytes, then read the file again.
    out.snap = FileSnapshot{};
    // The old lease must go first: while this thread still holds one, acquire would return an
    // empty lease without waiting.
    out.lease = PixelLease();
    out.lease = pixel_budget().acquire(need);
  }
}

Result<PdfDocument> open_pdf_within_budget(const std::string& path, float dpi, std::uint64_t per_pixel,
                                           PixelLease& lease) {
  struct stat st {};
  const std::uint64_t size = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? std::uint64_t(st.st_size) : 0;
  lease = pixel_budget().acquire(std::min(size, MAX_FILE_BYTES));
  for (int attempt = 0;; ++attempt) {
    auto opened = open_pdf_document(path);
    if (!opened) return opened;
    // If the first page cannot be measured or is too large to render, only the file's size is
    // charged.
    std::uint64_t need = size;
    if (auto page = pdf_page_pixel_size(*opened, 0, dpi)) {
      const std::uint64_t pixels = std::uint64_t(page->width) * std::uint64_t(page->height);
      if (pixels <= MAX_RENDER_PIXELS && page->width <= MAX_RENDER_SIDE && page->height <= MAX_RENDER_SIDE)
        need += pixels * per_pixel;
    }
    if (lease.try_resize(need) || attempt == 1) return opened;
    opened = Failure{};  // closes the document while waiting
    // Released before acquire for the same reason as in read_file_within_budget.
    lease = PixelLease();
    lease = pixel_budget().acquire(need);
  }
}

}  // namespace pelura
