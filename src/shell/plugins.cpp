#include "shell/plugins.h"

namespace pelura::shell {

void register_builtin_plugins(ShellApp&) {}

}  // namespace pelura::shell
