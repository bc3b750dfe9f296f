#pragma once
// The box a photo opened at launch is made ready for, before its window exists.
#include <optional>
#include <string>

#include "imaging/screen_copy.h"

namespace pelura {

/** A monitor's size in logical pixels, and its scale factor. */
struct MonitorArea {
  int width = 0;
  int height = 0;
  int scale = 0;
};

/**
 * In device pixels, for pixel frames: the main window as it opens, which a
 * copy of `path` is resampled to (the page asks for more when the window
 * grows). The whole monitor for a PNG, which comes as its own pixels where
 * they fit, and when the window nearly fills the monitor, as a window
 * manager may then maximise it. Nothing for a monitor of no size.
 */
std::optional<ScreenBox> launch_box(const std::string& path, MonitorArea monitor);

}  // namespace pelura
