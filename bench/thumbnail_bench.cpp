// Thumbnail rendering through the real command body (cache folder included)
// and HEIC display conversion. bench/run_thumbnails.sh makes the inputs and
// runs the reference tools beside it.
//
//   thumbnail_bench cold RUNS MAX FILE...        best cold time of each file
//   thumbnail_bench batch MAX PARALLEL FILE...   all files, PARALLEL at a time
//   thumbnail_bench warm MAX FILE                mean cached hit
//   thumbnail_bench heic-display RUNS FILE       decode_image_bytes of a HEIC
//   thumbnail_bench make-dng OUT W H PREVIEW.jpg PREVIEW_W PREVIEW_H
//                                                a DNG with a JPEG preview
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../tests/unit/imaging/dng_writer.h"
#include "imaging/display_decode.h"
#include "imaging/thumbnail_cache.h"
#include "platform/data_dirs.h"

using namespace pelura;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string bench_dir;

// A private, empty data folder, so every request starts cold.
void private_cache() {
  char templ[] = "/tmp/pelura-thumbnail-bench-XXXXXX";
  const char* dir = mkdtemp(templ);
  if (!dir) std::exit(1);
  bench_dir = dir;
  std::atexit([] { fs::remove_all(bench_dir); });
  setenv("XDG_DATA_HOME", dir, 1);
  set_app_identifier("bench");
}

void clear_cache() { (void)clear_thumbnail_cache_blocking(); }

bool one(const std::string& path, std::uint32_t max) {
  auto out = decode_thumbnail_cached_blocking(path, max);
  if (!out) std::fprintf(stderr, "%s: %s\n", path.c_str(), out.error().c_str());
  return bool(out);
}

int cold(int argc, char** argv) {
  const int runs = std::max(1, std::atoi(argv[2]));
  const auto max = std::uint32_t(std::atoi(argv[3]));
  for (int i = 4; i < argc; ++i) {
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
      clear_cache();
      auto start = Clock::now();
      if (!one(argv[i], max)) return 1;
      best = std::min(best, ms_since(start));
    }
    std::printf("cold %s %.1f ms\n", argv[i], best);
  }
  return 0;
}

// PARALLEL workers take the files in turn, as the strip keeps requests in
// flight; reports the wall time and how many answered.
int batch(int argc, char** argv) {
  const auto max = std::uint32_t(std::atoi(argv[2]));
  const int parallel = std::max(1, std::atoi(argv[3]));
  std::vector<std::string> files(argv + 4, argv + argc);
  clear_cache();
  std::atomic<std::size_t> next{0};
  std::atomic<int> answered{0};
  auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int w = 0; w < parallel; ++w)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < files.size();)
        if (one(files[i], max)) ++answered;
    });
  for (auto& t : workers) t.join();
  std::printf("batch %zu files %d at a time %.1f ms answered %d\n", files.size(), parallel, ms_since(start),
              answered.load());
  return answered.load() == int(files.size()) ? 0 : 1;
}

int warm(int argc, char** argv) {
  const auto max = std::uint32_t(std::atoi(argv[2]));
  const std::string path = argv[3];
  clear_cache();
  if (!one(path, max)) return 1;
  const int hits = 500;
  auto start = Clock::now();
  for (int i = 0; i < hits; ++i)
    if (!one(path, max)) return 1;
  const double hit_ms = ms_since(start) / hits;
  // The same file read whole in the same process, for reference.
  fs::path cached;
  for (const auto& e : fs::directory_iterator(fs::path(bench_dir) / "bench" / "thumbnails")) cached = e.path();
  start = Clock::now();
  std::size_t bytes = 0;
  for (int i = 0; i < hits; ++i) {
    std::ifstream in(cached, std::ios::binary);
    std::vector<char> data((std::istreambuf_iterator<char>(in)), {});
    bytes += data.size();
  }
  std::printf("warm %s %.3f ms read %.3f ms (%zu bytes)\n", path.c_str(), hit_ms, ms_since(start) / hits, bytes / hits);
  return 0;
}

int heic_display(int argc, char** argv) {
  const int runs = std::max(1, std::atoi(argv[2]));
  double best = 1e300;
  std::size_t size = 0;
  for (int r = 0; r < runs; ++r) {
    auto start = Clock::now();
    auto out = decode_image_bytes_blocking(argv[3], std::nullopt, false);
    double ms = ms_since(start);
    if (!out) {
      std::fprintf(stderr, "%s: %s\n", argv[3], out.error().c_str());
      return 1;
    }
    size = (*out)->size();
    best = std::min(best, ms);
  }
  std::printf("heic-display %s %.1f ms %zu bytes\n", argv[3], best, size);
  return 0;
}

int make_dng(int argc, char** argv) {
  const auto w = std::uint32_t(std::atoi(argv[3])), h = std::uint32_t(std::atoi(argv[4]));
  std::ifstream in(argv[5], std::ios::binary);
  std::vector<std::uint8_t> preview((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint16_t> mosaic(std::size_t(w) * h);
  std::mt19937 rng(7);
  for (auto& v : mosaic) v = std::uint16_t(8000 + rng() % 30000);
  auto dng = testing::DngWriter::make(w, h, mosaic, preview, std::uint32_t(std::atoi(argv[6])),
                                      std::uint32_t(std::atoi(argv[7])), 1);
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(dng.data()), std::streamsize(dng.size()));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make-dng" && argc == 8) return make_dng(argc, argv);
  private_cache();
  if (mode == "cold" && argc >= 5) return cold(argc, argv);
  if (mode == "batch" && argc >= 5) return batch(argc, argv);
  if (mode == "warm" && argc == 4) return warm(argc, argv);
  if (mode == "heic-display" && argc == 4) return heic_display(argc, argv);
  std::fprintf(stderr, "usage: see the head of bench/thumbnail_bench.cpp\n");
  return 2;
}
