#include "imaging/display_prefetch.h"

#include <future>
#include <memory>
#include <mutex>

#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/supported_formats.h"

namespace pelura {
namespace {

struct Prefetch {
  std::string path;
  std::optional<std::uint64_t> modified_ms;
  std::shared_future<Result<SharedImageBytes>> result;
};

std::mutex prefetch_lock;
std::optional<Prefetch> pending;

}  // namespace

std::function<void()> begin_display_prefetch(const std::string& path) {
  auto modified_ms = file_modified_ms(path);
  auto work = std::make_shared<std::promise<Result<SharedImageBytes>>>();
  {
    std::lock_guard<std::mutex> guard(prefetch_lock);
    pending = Prefetch{path, modified_ms, work->get_future().share()};
  }
  return [work, path, modified_ms] {
    work->set_value(decode_image_bytes_blocking(path, modified_ms, has_raw_extension(path)));
  };
}

std::optional<SharedImageBytes> take_display_prefetch(const std::string& path) {
  std::optional<Prefetch> mine;
  {
    std::lock_guard<std::mutex> guard(prefetch_lock);
    if (!pending) return std::nullopt;
    if (pending->path == path) mine = std::move(pending);
    pending.reset();
  }
  if (!mine) return std::nullopt;
  const Result<SharedImageBytes>& result = mine->result.get();
  if (!result || file_modified_ms(path) != mine->modified_ms) return std::nullopt;
  return *result;
}

}  // namespace pelura
