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

double clock_ms(clockid_t clock) {
  timespec now;
  clock_gettime(clock, &now);
  return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

void print_step(const char* step, double boot_ms) {
  static const double start = process_start_ms();
  std::fprintf(stderr, "pelura-startup %.0f %s\n", boot_ms - start, step);
}

}  // namespace

bool startup_tracing() {
  static const bool on = std::getenv("PELURA_TRACE_STARTUP") != nullptr;
  return on;
}

void trace_startup(const char* step) {
  if (startup_tracing()) print_step(step, clock_ms(CLOCK_BOOTTIME));
}

void trace_startup_at(const char* step, double epoch_ms) {
  if (!startup_tracing()) return;
  // The two clocks differ by the time since boot, give or take a suspend.
  double realtime_to_boot = clock_ms(CLOCK_BOOTTIME) - clock_ms(CLOCK_REALTIME);
  print_step(step, epoch_ms + realtime_to_boot);
}

}  // namespace pelura::shell
