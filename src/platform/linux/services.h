#pragma once

namespace pelura {

// Installs the GTK clipboard and the GIO opener. After gtk_init, main thread.
void install_linux_services();

}  // namespace pelura
