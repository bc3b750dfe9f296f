#pragma once
// The variables the web engine and GTK read at start-up, chosen for this
// machine before any thread starts: the engine's processes inherit them.
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelura::shell {

// What to set, given what is set already (`lookup` gives nullptr for an
// unset name); a value the user set is never replaced.
// - Without a GPU render node, GL is a software emulation, slower at start-up
//   and on every frame than compositing on the CPU; under automation
//   compositing stays on, as the engine takes a driver's screenshots from the
//   composited frame.
// - With compositing off, no window draws with GL: GTK skips loading and
//   probing the GL driver when its display opens.
// Each as a name and its value, like allocator_environment().
std::vector<std::pair<std::string, std::string>> engine_environment(
    bool automation, bool gpu_render_node, const std::function<const char*(const char*)>& lookup);

}  // namespace pelura::shell
