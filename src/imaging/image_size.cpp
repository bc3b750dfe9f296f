/*
 * Finds an image's size by looking up its file extension in the format table and calling that
 * format's header handler; an unknown extension or an empty answer becomes the kNoImageSize
 * failure.
 */
#include "imaging/image_size.h"

#include "imaging/formats/format_table.h"
#include "imaging/supported_formats.h"
#include "core/host_texts.h"

namespace pelura {

std::optional<ImageSize> probe_image_size(const std::string& path) {
  auto ext = path_extension(path);
  if (!ext) return std::nullopt;
  const ImageFormat* format = format_for_extension(*ext);
  if (!format) return std::nullopt;
  return format->handlers->header(path, *ext);
}

Result<ImageSize> get_image_size_blocking(const std::string& path) {
  auto size = probe_image_size(path);
  if (!size) return failure_of(kNoImageSize);
  return *size;
}

}  // namespace pelura
