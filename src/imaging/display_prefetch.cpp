#include "imaging/display_prefetch.h"

#include <future>
#include <memory>
#include <mutex>

#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/pixel_frame.h"
#include "imaging/raster_shrink.h"
#include "imaging/raw_decode.h"
#include "imaging/supported_formats.h"

namespace pelura {
namespace {

// Work set aside for one file, with the file's time when it was set aside.
template <typename T>
struct Prefetch {
  std::string path;
  std::optional<std::uint64_t> modified_ms;
  std::shared_future<Result<T>> result;
};

std::mutex prefetch_lock;
std::optional<Prefetch<DisplayAnswer>> pending;
// The same work again, kept for the file's thumbnail after the display took it.
std::optional<Prefetch<DisplayAnswer>> for_thumbnail;
// A RAW file's preview, and its frame for the launch's screen when it makes one.
struct Preview {
  ImageBytes jpeg;
  std::optional<DisplayAnswer> frame;
};
std::optional<Prefetch<Preview>> pending_preview;

// The slot's work when it is for `path`; any claim empties the slot.
template <typename T>
std::optional<Prefetch<T>> claim(std::optional<Prefetch<T>>& slot, const std::string& path) {
  std::lock_guard<std::mutex> guard(prefetch_lock);
  std::optional<Prefetch<T>> mine;
  if (slot && slot->path == path) mine = std::move(slot);
  slot.reset();
  return mine;
}

// The work's result, once it is done, while the file is as it was then.
template <typename T>
const T* fresh_result(const Prefetch<T>& prefetch) {
  const Result<T>& result = prefetch.result.get();
  if (!result || file_modified_ms(prefetch.path) != prefetch.modified_ms) return nullptr;
  return &result.value();
}

// A frame is fitted anew only when the box needs at most this share of its pixels.
constexpr double kFitAnewShare = 0.75;

// The reduced frame fitted to `fit` when it holds well more than that box
// needs; nothing when it does not, as resampling would cost more than it saves.
std::optional<SharedImageBytes> frame_fitted_to(const DisplayAnswer& answer, ScreenBox fit) {
  auto size = pixel_frame_size(*answer.bytes);
  if (!size || !answer.reduced) return std::nullopt;
  const ImageSize target = screen_fit_size(answer.photo.width, answer.photo.height, fit);
  if (target.width >= size->width || target.height >= size->height || target.width == 0 || target.height == 0)
    return std::nullopt;
  if (double(target.width) * target.height > kFitAnewShare * double(size->width) * size->height) return std::nullopt;
  Raster fitted = area_resize(answer.bytes->data(), std::size_t(size->width) * 4, size->width, size->height, 4,
                              target.width, target.height);
  ImageBytes frame(fitted.pixels.begin(), fitted.pixels.end());
  finish_pixel_frame(frame, fitted.width, fitted.height);
  return SharedImageBytes(std::make_shared<const ImageBytes>(std::move(frame)));
}

// A frame made ahead, for a box it covers: fitted anew when that saves, else as it is.
SharedImageBytes frame_for(const DisplayAnswer& answer, ScreenBox fit) {
  if (auto fitted = frame_fitted_to(answer, fit)) return *fitted;
  return answer.bytes;
}

}  // namespace

std::function<void()> begin_display_prefetch(const std::string& path, std::optional<ScreenBox> fit) {
  auto modified_ms = file_modified_ms(path);
  auto work = std::make_shared<std::promise<Result<DisplayAnswer>>>();
  {
    std::lock_guard<std::mutex> guard(prefetch_lock);
    pending = Prefetch<DisplayAnswer>{path, modified_ms, work->get_future().share()};
    for_thumbnail = pending;
  }
  return [work, path, fit, modified_ms] {
    if (fit) return work->set_value(decode_for_screen(path, modified_ms, *fit));
    auto out = decode_image_bytes_blocking(path, modified_ms, has_raw_extension(path));
    if (!out) return work->set_value(std::move(out).failure());
    work->set_value(DisplayAnswer{std::move(out).value()});
  };
}

std::optional<SharedImageBytes> take_display_prefetch(const std::string& path, std::optional<ScreenBox> fit) {
  auto mine = claim(pending, path);
  if (!mine) return std::nullopt;
  const DisplayAnswer* answer = fresh_result(*mine);
  if (!answer || (answer->reduced && (!fit || !answer->covers(*fit)))) return std::nullopt;
  if (answer->frame && !(fit && fit->pixels)) return std::nullopt;
  // The page's window is often smaller than the screen the launch made it for.
  if (answer->frame) return frame_for(*answer, *fit);
  return answer->bytes;
}

std::optional<SharedImageBytes> take_prefetch_for_thumbnail(const std::string& path) {
  std::optional<Prefetch<DisplayAnswer>> mine;
  {
    std::lock_guard<std::mutex> guard(prefetch_lock);
    if (!for_thumbnail || for_thumbnail->path != path) return std::nullopt;
    mine = std::move(for_thumbnail);
    for_thumbnail.reset();
  }
  const DisplayAnswer* answer = fresh_result(*mine);
  // A thumbnail is made from encoded bytes.
  if (!answer || answer->frame) return std::nullopt;
  return answer->bytes;
}

std::function<void()> begin_preview_prefetch(const std::string& path, std::optional<ScreenBox> fit) {
  auto work = std::make_shared<std::promise<Result<Preview>>>();
  {
    std::lock_guard<std::mutex> guard(prefetch_lock);
    pending_preview = Prefetch<Preview>{path, file_modified_ms(path), work->get_future().share()};
  }
  return [work, path, fit] {
    auto jpeg = raw_preview_jpeg(path);
    if (!jpeg) return work->set_value(std::move(jpeg).failure());
    Preview preview{std::move(jpeg).value(), std::nullopt};
    if (fit && fit->pixels) preview.frame = preview_frame(preview.jpeg, *fit);
    work->set_value(std::move(preview));
  };
}

std::optional<SharedImageBytes> take_preview_prefetch(const std::string& path, std::optional<ScreenBox> fit) {
  auto mine = claim(pending_preview, path);
  const Preview* preview = mine ? fresh_result(*mine) : nullptr;
  if (!preview) return std::nullopt;
  if (fit && fit->pixels && preview->frame && preview->frame->covers(*fit)) return frame_for(*preview->frame, *fit);
  return preview_for_screen(preview->jpeg, fit);
}

}  // namespace pelura
