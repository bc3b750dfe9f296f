/*
 * Looks for a render node by scanning the folder's entry names; a missing or unreadable folder
 * gives false.
 */
#include "platform/gpu_probe.h"

#include <system_error>

namespace pelura {

bool has_gpu_render_node(const std::filesystem::path& dri_dir) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

}  // namespace pelura
