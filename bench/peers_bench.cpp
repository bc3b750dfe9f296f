// Helpers of bench/peers: photo-like inputs and one screen poller for every
// viewer. The poller reads the screen of an Xvfb started with -fbdir straight
// from its mapped file, so watching costs the X server nothing.
//
//   peers_bench photo OUT.ppm W H R G B [R2 G2 B2] SEED
//       a photo-like picture: colour R G B (the right half R2 G2 B2) under
//       fine rings and noise that average out when the picture is shrunk
//   peers_bench dng OUT.dng W H PREVIEW.jpg PREVIEW_W PREVIEW_H
//       a DNG whose mosaic is dark on the left and bright on the right, with
//       a JPEG preview
//   peers_bench watch SCREEN_FILE [INTERVAL_MS]
//       polls the screen every INTERVAL_MS (default 5) until standard input
//       closes; prints one line per change of the frame:
//       "T_NS X0 Y0 X1 Y1 CR CG CB LR LG LB RR RG RB", T_NS on the monotonic
//       clock, the changed box, then the mean colour of 64 x 64 patches at
//       the centre and 360 px left and right of it
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../tests/unit/imaging/dng_writer.h"

namespace {

struct Random {
  std::uint32_t state;
  double next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state / 4294967296.0;
  }
};

std::uint8_t clamp8(double v) { return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

int photo(int argc, char** argv) {
  if (argc != 9 && argc != 12) return 2;
  const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
  const double left[3] = {std::atof(argv[5]), std::atof(argv[6]), std::atof(argv[7])};
  double right[3] = {left[0], left[1], left[2]};
  if (argc == 12)
    for (int c = 0; c < 3; ++c) right[c] = std::atof(argv[8 + c]);
  Random random{std::uint32_t(std::strtoul(argv[argc - 1], nullptr, 10)) | 1u};
  std::FILE* out = std::fopen(argv[2], "wb");
  if (!out) return 1;
  std::fprintf(out, "P6\n%d %d\n255\n", w, h);
  std::vector<std::uint8_t> row(std::size_t(w) * 3);
  const double cx = w / 2.0, cy = h / 2.0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double texture = 28 * std::sin(0.9 * std::sqrt(dx * dx + dy * dy)) + (random.next() - 0.5) * 56;
      const double* base = x < w / 2 ? left : right;
      for (int c = 0; c < 3; ++c) row[std::size_t(x) * 3 + c] = clamp8(base[c] + texture);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

int dng(int argc, char** argv) {
  if (argc != 8) return 2;
  const auto w = std::uint32_t(std::atoi(argv[3])), h = std::uint32_t(std::atoi(argv[4]));
  std::ifstream in(argv[5], std::ios::binary);
  std::vector<std::uint8_t> preview((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::uint16_t> mosaic(std::size_t(w) * h);
  Random random{11};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      mosaic[std::size_t(y) * w + x] = std::uint16_t((x < w / 2 ? 6000 : 36000) + random.next() * 5000);
  auto file = pelura::testing::DngWriter::make(w, h, mosaic, preview, std::uint32_t(std::atoi(argv[6])),
                                               std::uint32_t(std::atoi(argv[7])), 1);
  std::ofstream(argv[2], std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return 0;
}

std::uint32_t be32(const std::uint8_t* p) { return std::uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

std::int64_t now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// An XWD file as Xvfb writes it for -fbdir: a big-endian header, a colour
// map, then 32-bit pixels (blue, green, red, pad).
struct Screen {
  const std::uint8_t* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
};

bool open_screen(const char* path, Screen& screen) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 100) return false;
  void* map = mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (map == MAP_FAILED) return false;
  const auto* head = static_cast<const std::uint8_t*>(map);
  if (be32(head + 4) != 7 || be32(head + 44) != 32) return false;  // version, bits per pixel
  const std::size_t offset = be32(head) + std::size_t(be32(head + 76)) * 12;
  screen.width = int(be32(head + 16));
  screen.height = int(be32(head + 20));
  screen.stride = int(be32(head + 48));
  if (offset + std::size_t(screen.stride) * screen.height > std::size_t(st.st_size)) return false;
  screen.pixels = head + offset;
  return true;
}

void patch_mean(const std::vector<std::uint8_t>& frame, const Screen& s, int cx, int cy, int out[3]) {
  const int half = 32;
  double sum[3] = {0, 0, 0};
  int n = 0;
  for (int y = std::max(0, cy - half); y < std::min(s.height, cy + half); ++y)
    for (int x = std::max(0, cx - half); x < std::min(s.width, cx + half); ++x, ++n) {
      const std::uint8_t* p = frame.data() + std::size_t(y) * s.stride + std::size_t(x) * 4;
      sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
    }
  for (int c = 0; c < 3; ++c) out[c] = n ? int(sum[c] / n + 0.5) : 0;
}

int watch(int argc, char** argv) {
  if (argc < 3) return 2;
  const int interval_ms = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  Screen screen;
  if (!open_screen(argv[2], screen)) {
    std::fprintf(stderr, "peers_bench: %s is not an Xvfb screen file\n", argv[2]);
    return 1;
  }
  const std::size_t size = std::size_t(screen.stride) * screen.height;
  std::vector<std::uint8_t> last(size);
  bool first = true;
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    pollfd in{0, POLLIN, 0};
    if (poll(&in, 1, 0) > 0) {
      char buffer[256];
      if (read(0, buffer, sizeof buffer) <= 0) return 0;
    }
    const std::int64_t t = now_ns();
    if (first || std::memcmp(screen.pixels, last.data(), size) != 0) {
      int x0 = screen.width, y0 = screen.height, x1 = -1, y1 = -1;
      for (int y = 0; y < screen.height; ++y) {
        const std::uint8_t* now = screen.pixels + std::size_t(y) * screen.stride;
        std::uint8_t* was = last.data() + std::size_t(y) * screen.stride;
        if (!first && std::memcmp(now, was, std::size_t(screen.width) * 4) == 0) continue;
        const auto* a = reinterpret_cast<const std::uint32_t*>(now);
        const auto* b = reinterpret_cast<const std::uint32_t*>(was);
        int left = 0, right = screen.width - 1;
        if (!first) {
          while (left < screen.width && a[left] == b[left]) ++left;
          while (right > left && a[right] == b[right]) --right;
        }
        x0 = std::min(x0, left), x1 = std::max(x1, right), y0 = std::min(y0, y), y1 = std::max(y1, y);
        std::memcpy(was, now, std::size_t(screen.stride));
      }
      first = false;
      if (x1 >= 0) {
        int c[3], l[3], r[3];
        const int cx = screen.width / 2, cy = screen.height / 2;
        patch_mean(last, screen, cx, cy, c);
        patch_mean(last, screen, cx - 360, cy, l);
        patch_mean(last, screen, cx + 360, cy, r);
        std::printf("%lld %d %d %d %d %d %d %d %d %d %d %d %d %d\n", static_cast<long long>(t), x0, y0, x1, y1, c[0],
                    c[1], c[2], l[0], l[1], l[2], r[0], r[1], r[2]);
        std::fflush(stdout);
      }
    }
    next.tv_nsec += interval_ms * 1000000L;
    while (next.tv_nsec >= 1000000000L) next.tv_nsec -= 1000000000L, ++next.tv_sec;
    timespec current;
    clock_gettime(CLOCK_MONOTONIC, &current);
    if (current.tv_sec > next.tv_sec || (current.tv_sec == next.tv_sec && current.tv_nsec > next.tv_nsec))
      next = current;  // fell behind: poll again at once rather than in a burst
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  int status = 2;
  if (mode == "photo") status = photo(argc, argv);
  else if (mode == "dng") status = dng(argc, argv);
  else if (mode == "watch") status = watch(argc, argv);
  if (status == 2) std::fprintf(stderr, "usage: see the head of bench/peers_bench.cpp\n");
  return status;
}
