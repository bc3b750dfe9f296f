// Process start to a photo painted: starts the viewer on one photo, watches
// the X display for its window, then reads the pixel at the window's centre
// until the photo's red shows there.
//   startup_bench PELURA PHOTO [RUNS]   (needs an X display; bench/run_startup.sh makes the photo)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// The viewer's mapped 1200x700 window titled "Pelura", or 0.
Window find_viewer(Display* display, Window root) {
  Window parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attrs;
    if (XFetchName(display, children[i], &name) && name) {
      if (std::strcmp(name, "Pelura") == 0 && XGetWindowAttributes(display, children[i], &attrs) &&
          attrs.map_state == IsViewable && attrs.width == 1200)
        found = children[i];
      XFree(name);
    }
    if (!found) found = find_viewer(display, children[i]);
  }
  if (children) XFree(children);
  return found;
}

bool red_at_centre(Display* display, Window window) {
  XImage* image = XGetImage(display, window, 600, 350, 1, 1, AllPlanes, ZPixmap);
  if (!image) return false;
  unsigned long p = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  int r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
  return r > g + 80 && r > b + 80;
}

struct Run {
  double mapped = -1;
  double painted = -1;
};

Run one_run(Display* display, const char* pelura, const char* photo) {
  Run run;
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execl(pelura, pelura, photo, static_cast<char*>(nullptr));
    _exit(127);
  }
  Window window = 0;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may vanish between calls
  while (ms_between(start, Clock::now()) < 30000) {
    if (!window) {
      window = find_viewer(display, DefaultRootWindow(display));
      if (window) run.mapped = ms_between(start, Clock::now());
    } else if (red_at_centre(display, window)) {
      run.painted = ms_between(start, Clock::now());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return run;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PELURA PHOTO [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  one_run(display, argv[1], argv[2]);  // warms the file cache and the data folder
  std::vector<double> mapped, painted;
  for (int i = 0; i < runs; ++i) {
    Run r = one_run(display, argv[1], argv[2]);
    std::printf("run %d: window mapped %.0f ms, photo painted %.0f ms\n", i + 1, r.mapped, r.painted);
    if (r.painted < 0) return 1;
    mapped.push_back(r.mapped);
    painted.push_back(r.painted);
  }
  std::printf("median of %d: window mapped %.0f ms, photo painted %.0f ms\n", runs, median(mapped), median(painted));
  XCloseDisplay(display);
  return 0;
}
