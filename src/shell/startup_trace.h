#pragma once
// With PELURA_TRACE_STARTUP set, start-up steps print one line each on
// standard error: "pelura-startup MS STEP", MS counted from the process's
// start (its exec, so loading the libraries counts too).
namespace pelura::shell {

bool startup_tracing();
void trace_startup(const char* step);
// A step that happened at `epoch_ms` (milliseconds since 1970, as the page's
// clock reads them), printed now.
void trace_startup_at(const char* step, double epoch_ms);

}  // namespace pelura::shell
