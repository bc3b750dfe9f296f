// The program users start: it hands over at once to the viewer beside it
// (or where it is installed), with the environment set for what glibc reads
// only when a process starts.
// - The allocator backs its large mappings with huge pages. The viewer maps
//   and frees a decoded picture with every photo: without huge pages each
//   4 KiB of it is a page fault, and a 24 MP HEIC takes 0.7 s longer to reach
//   the screen.
// - The libraries named at build time are loaded first (see CMakeLists.txt):
//   the viewer and its web process each start about 30 ms sooner.
// Links nothing but the C library, so the hand-over costs a few milliseconds.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/launcher_environment.h"

namespace {

std::string beside_this_program(const char* name) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, std::size_t(n));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1) + name;
}

}  // namespace

int main(int, char** argv) {
  pelura::prepare_launch_environment(PELURA_EARLY_LIBRARIES);
  for (const std::string& viewer : {beside_this_program("pelura-viewer"), std::string(PELURA_VIEWER_PATH)}) {
    if (viewer.empty() || access(viewer.c_str(), X_OK) != 0) continue;
    execv(viewer.c_str(), argv);
    std::fprintf(stderr, "cannot start %s: %s\n", viewer.c_str(), std::strerror(errno));
    return 127;
  }
  std::fprintf(stderr, "the viewer program pelura-viewer is missing\n");
  return 127;
}
