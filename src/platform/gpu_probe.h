#pragma once
#include <filesystem>

namespace pelura {

// True when the machine offers a GPU render node (renderD* in `dri_dir`).
// Without one, OpenGL is a software emulation, slower than drawing on the CPU.
bool has_gpu_render_node(const std::filesystem::path& dri_dir = "/dev/dri");

}  // namespace pelura
