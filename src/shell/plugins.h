#pragma once

namespace pelura::shell {

class ShellApp;

// Registers the shell's own page operations ("plugin:dialog|open", ...).
void register_builtin_plugins(ShellApp& app);

}  // namespace pelura::shell
