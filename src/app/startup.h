#pragma once

namespace pelura {

// Start-up, then the event loop; returns the process's exit status.
int run(int argc, char** argv);

}  // namespace pelura
