// One file through every reader the viewer runs on it: its size, its screen
// copy, its metadata record and its thumbnail. The first byte picks the
// extension (and so the format's handlers); the rest is the file.
#include <unistd.h>

#include <string>

#include "fuzz_input.h"
#include "imaging/display_decode.h"
#include "imaging/file_metadata.h"
#include "imaging/image_size.h"
#include "imaging/pixel_frame.h"
#include "imaging/thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pelura;
  static const char* const extensions[] = {"jpg", "png", "gif",  "webp", "tif", "psd", "heic", "bmp",
                                           "ico", "svg", "icns", "ai",   "dng", "cr2", "nef"};
  constexpr std::size_t count = sizeof extensions / sizeof *extensions;
  if (size < 1) return 0;
  const std::string path = fuzz::file_holding(data + 1, size - 1, "pelura-pipeline-fuzz", extensions[data[0] % count]);
  (void)probe_image_size(path);
  if (auto screen = decode_for_screen(path, std::nullopt, ScreenBox{48, 32, (data[0] & 0x80) != 0}))
    if (screen->frame && !pixel_frame_size(*screen->bytes)) std::abort();
  if (auto record = read_image_metadata(path)) (void)file_metadata_json(*record).dump();  // throws on invalid UTF-8
  (void)create_thumbnail(path, 32);
  ::unlink(path.c_str());
  return 0;
}
