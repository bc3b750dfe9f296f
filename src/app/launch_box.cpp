#include "app/launch_box.h"

#include "imaging/supported_formats.h"
#include "window/main_window.h"

namespace pelura {
namespace {

// A window this much of the monitor's width or height is treated as filling it.
constexpr double kNearlyFullShare = 0.8;

ScreenBox device_box(int width, int height, int scale) {
  return ScreenBox{std::uint32_t(width) * std::uint32_t(scale), std::uint32_t(height) * std::uint32_t(scale), true};
}

}  // namespace

std::optional<ScreenBox> launch_box(const std::string& path, MonitorArea monitor) {
  if (monitor.width <= 0 || monitor.height <= 0 || monitor.scale <= 0) return std::nullopt;
  const bool nearly_fills =
      kMainWindowWidth >= kNearlyFullShare * monitor.width || kMainWindowHeight >= kNearlyFullShare * monitor.height;
  if (nearly_fills || path_extension(path) == "png") return device_box(monitor.width, monitor.height, monitor.scale);
  return device_box(kMainWindowWidth, kMainWindowHeight, monitor.scale);
}

}  // namespace pelura
