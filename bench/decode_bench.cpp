// Times display decoding of the files given on the command line, and, when
// the last one is a RAW file, repeated requests for it (answered from memory).
// With --screen WxH, the reduced copies for a screen of that size instead.
// Usage: decode_bench [--screen WxH] RUNS FILE...   (bench/run_decode.sh makes the inputs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "imaging/display_decode.h"
#include "imaging/screen_copy.h"
#include "imaging/supported_formats.h"

using namespace pelura;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<ScreenBox> screen;
  if (argc >= 3 && std::string(argv[1]) == "--screen") {
    unsigned w = 0, h = 0;
    if (std::sscanf(argv[2], "%ux%u", &w, &h) == 2) screen = ScreenBox{w, h};
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s [--screen WxH] RUNS FILE...\n", argv[0]);
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[1]));
  std::string last;
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    double best = 1e300;
    std::size_t size = 0;
    for (int r = 0; r < runs; ++r) {
      // The conversion itself, never the memory cache.
      auto start = Clock::now();
      auto out = screen ? decode_image_for_display(path, false, false, screen)
                        : decode_image_bytes_blocking(path, std::nullopt, false);
      double ms = ms_since(start);
      if (!out) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), out.error().c_str());
        return 1;
      }
      size = (*out)->size();
      best = std::min(best, ms);
    }
    std::printf("decode %s %.1f ms %zu bytes\n", path.c_str(), best, size);
    std::fflush(stdout);
    last = path;
  }

  auto ext = path_extension(last);
  if (screen || !ext || !is_raw_extension(*ext)) return 0;
  // First request converts and stores; the rest are hits.
  auto first = decode_image_for_display(last);
  if (!first) return 1;
  const int hits = 200;
  auto start = Clock::now();
  std::size_t total = 0;
  for (int i = 0; i < hits; ++i) total += decode_image_for_display(last).value()->size();
  std::printf("cache-hit %s %.3f ms (%zu bytes each)\n", last.c_str(), ms_since(start) / hits, total / hits);
  return 0;
}
