#pragma once
#include <string>

namespace pelura {

// Builder options of one top-level window.
struct WindowOptions {
  std::string label;
  std::string url;  // relative to the page's root, e.g. "index.html?settings=1"
  std::string title;
  int width = 800;  // inner size in logical pixels
  int height = 600;
  bool resizable = true;
  bool centred = true;
  bool decorated = false;
};

}  // namespace pelura
