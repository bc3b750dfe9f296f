/*
 * Checks that a folder counts as having a GPU only once it holds a render node, with plain files
 * standing in for devices.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/gpu_probe.h"

namespace fs = std::filesystem;
using namespace pelura;

TEST(GpuProbe, OnlyARenderNodeCounts) {
  // The process id keeps simultaneous runs apart.
  fs::path dri = fs::temp_directory_path() / ("pelura-dri-" + std::to_string(::getpid()));
  fs::remove_all(dri);
  EXPECT_FALSE(has_gpu_render_node(dri)) << "missing folder";
  fs::create_directories(dri);
  EXPECT_FALSE(has_gpu_render_node(dri)) << "empty folder";
  std::ofstream(dri / "card0") << "";
  EXPECT_FALSE(has_gpu_render_node(dri)) << "a display card alone";
  std::ofstream(dri / "renderD128") << "";
  EXPECT_TRUE(has_gpu_render_node(dri));
  fs::remove_all(dri);
}
