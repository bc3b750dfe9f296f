// Process start to a photo painted: starts the viewer on one photo, watches
// the X display for its window, then reads the pixel at the window's centre
// until the photo's red shows there. With a reference viewer (eog) given, it
// is started the same way on the same photo, the runs interleaved, and timed
// by the same poller.
//   startup_bench PELURA PHOTO [RUNS] [REFERENCE]
//   (needs an X display; bench/run_startup.sh makes the photo)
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

// What a viewer's window is known by: its exact title (and width, when not 0),
// or a text its title contains.
struct WindowMatch {
  std::string title;
  int width = 0;
  bool contains = false;
};

bool matches(const WindowMatch& match, const char* name, const XWindowAttributes& attrs) {
  bool named = match.contains ? std::strstr(name, match.title.c_str()) != nullptr : match.title == name;
  return named && attrs.map_state == IsViewable && (match.width == 0 || attrs.width == match.width);
}

// The first mapped window that `match` describes, or 0.
Window find_viewer(Display* display, Window root, const WindowMatch& match) {
  Window parent, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attrs;
    if (XFetchName(display, children[i], &name) && name) {
      if (XGetWindowAttributes(display, children[i], &attrs) && matches(match, name, attrs)) found = children[i];
      XFree(name);
    }
    if (!found) found = find_viewer(display, children[i], match);
  }
  if (children) XFree(children);
  return found;
}

bool red_at_centre(Display* display, Window window) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, window, &attrs)) return false;
  XImage* image = XGetImage(display, window, attrs.width / 2, attrs.height / 2, 1, 1, AllPlanes, ZPixmap);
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

Run one_run(Display* display, const char* viewer, const char* photo, const WindowMatch& match) {
  Run run;
  auto start = Clock::now();
  pid_t child = fork();
  if (child == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execlp(viewer, viewer, photo, static_cast<char*>(nullptr));
    _exit(127);
  }
  Window window = 0;
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });  // a window may vanish between calls
  while (ms_between(start, Clock::now()) < 30000) {
    if (!window) {
      window = find_viewer(display, DefaultRootWindow(display), match);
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

struct Viewer {
  std::string name;
  std::string command;
  WindowMatch match;
  std::vector<double> mapped, painted;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PELURA PHOTO [RUNS] [REFERENCE]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  const char* photo = argv[2];
  const char* slash = std::strrchr(photo, '/');
  std::vector<Viewer> viewers{{"pelura", argv[1], {"Pelura", 1200, false}, {}, {}}};
  if (argc > 4) viewers.push_back({argv[4], argv[4], {slash ? slash + 1 : photo, 0, true}, {}, {}});
  // Warms the file cache and the data folders.
  for (auto& v : viewers) one_run(display, v.command.c_str(), photo, v.match);
  for (int i = 0; i < runs; ++i) {
    for (auto& v : viewers) {
      Run r = one_run(display, v.command.c_str(), photo, v.match);
      std::printf("run %d %-8s window mapped %6.0f ms, photo painted %6.0f ms\n", i + 1, v.name.c_str(), r.mapped,
                  r.painted);
      std::fflush(stdout);
      if (r.painted < 0) return 1;
      v.mapped.push_back(r.mapped);
      v.painted.push_back(r.painted);
    }
  }
  for (auto& v : viewers)
    std::printf("median of %d %-8s window mapped %6.0f ms, photo painted %6.0f ms\n", runs, v.name.c_str(),
                median(v.mapped), median(v.painted));
  XCloseDisplay(display);
  return 0;
}
