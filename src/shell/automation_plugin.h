#pragma once

namespace pelura::shell {

class ShellApp;

// Operations for end-to-end tests, registered only when automation is on:
// "plugin:automation|emit" {target, event, payload} sends an event;
// "plugin:automation|bytes" {size} answers that many bytes (i * 7 mod 256).
void register_automation_plugin(ShellApp& app);

}  // namespace pelura::shell
