#include "shell/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace pelura::shell {
namespace {

// The process's start in ms of CLOCK_BOOTTIME, from /proc/self/stat.
double process_start_ms() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  // Field 22 is the start time; the text after ")" begins at field 3.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
  }
  return std::strtod(field.c_str(), nullptr) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

void trace_startup(const char* step) {
  static const bool on = std::getenv("PELURA_TRACE_STARTUP") != nullptr;
  if (!on) return;
  static const double start = process_start_ms();
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  double ms = now.tv_sec * 1000.0 + now.tv_nsec / 1e6 - start;
  std::fprintf(stderr, "pelura-startup %.0f %s\n", ms, step);
}

}  // namespace pelura::shell
