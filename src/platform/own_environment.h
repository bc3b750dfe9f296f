#pragma once
// Variables this process changes for itself and the web engine's processes
// (allocator limits, compositing, GTK's GL). The programs it opens for the
// user (a browser, a file manager) get the values it started with instead.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelura {

/** Sets `name` in this process's environment, first noting the value it had (or that it had none). */
void set_own_environment(const std::string& name, const std::string& value);

/** Notes the value `name` had when the user started the program, where a launcher changed it before this process began.
 */
void note_start_value(const std::string& name, std::optional<std::string> value);

/** Each variable set through set_own_environment or noted, with the value it had before: nothing when it was unset. */
std::vector<std::pair<std::string, std::optional<std::string>>> environment_at_start();

}  // namespace pelura
