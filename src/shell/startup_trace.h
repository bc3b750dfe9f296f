#pragma once
// With PELURA_TRACE_STARTUP set, start-up steps print one line each on
// standard error: "pelura-startup MS STEP", MS counted from the process's
// start (its exec, so loading the libraries counts too).
namespace pelura::shell {

void trace_startup(const char* step);

}  // namespace pelura::shell
