#include <gtest/gtest.h>

#include "app/launch_box.h"

using namespace pelura;

TEST(LaunchBox, ACopyIsMadeForTheWindowAsItOpensAndAPngForTheScreen) {
  struct Case {
    const char* path;
    MonitorArea monitor;
    std::optional<ScreenBox> box;
  } cases[] = {
      {"/p/photo.jpg", {1920, 1200, 1}, ScreenBox{1200, 700, true}},
      {"/p/IMG.HEIC", {1920, 1200, 1}, ScreenBox{1200, 700, true}},
      {"/p/raw.dng", {2560, 1440, 1}, ScreenBox{1200, 700, true}},
      // Device pixels on a doubled screen.
      {"/p/photo.jpg", {1920, 1080, 2}, ScreenBox{2400, 1400, true}},
      // A PNG comes as its own pixels wherever they fit the screen.
      {"/p/shot.png", {1920, 1200, 1}, ScreenBox{1920, 1200, true}},
      {"/p/SHOT.PNG", {1920, 1080, 2}, ScreenBox{3840, 2160, true}},
      // A window nearly as wide or as tall as the screen may be maximised.
      {"/p/photo.jpg", {1366, 768, 1}, ScreenBox{1366, 768, true}},
      {"/p/photo.jpg", {1500, 1600, 1}, ScreenBox{1500, 1600, true}},
      {"/p/photo.jpg", {0, 0, 1}, std::nullopt},
      {"/p/photo.jpg", {1920, 1200, 0}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(launch_box(c.path, c.monitor), c.box) << c.path << " " << c.monitor.width;
}
