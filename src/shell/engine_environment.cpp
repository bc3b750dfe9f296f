/*
 * Works out which start-up variables to add and returns them without setting any; compositing is
 * decided first because the GL choice depends on it.
 */
#include "shell/engine_environment.h"

#include <cstring>

namespace pelura::shell {
namespace {

constexpr const char* kCompositingOff = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* kGtkGl = "GDK_GL";

}  // namespace

std::vector<std::pair<std::string, std::string>> engine_environment(
    bool automation, bool gpu_render_node, const std::function<const char*(const char*)>& lookup) {
  std::vector<std::pair<std::string, std::string>> settings;
  const char* compositing_off = lookup(kCompositingOff);
  if (!compositing_off && !automation && !gpu_render_node) {
    settings.emplace_back(kCompositingOff, "1");
    // The lookup still reports the variable as unset, so the new value is mirrored here; otherwise
    // GL would not be disabled along with compositing.
    compositing_off = "1";
  }
  // The engine reads any value but "0" as compositing off.
  const bool off = compositing_off && *compositing_off && std::strcmp(compositing_off, "0") != 0;
  if (off && !lookup(kGtkGl)) settings.emplace_back(kGtkGl, "disable");
  return settings;
}

}  // namespace pelura::shell
