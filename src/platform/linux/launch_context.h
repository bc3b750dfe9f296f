#pragma once
// How programs opened for the user are started: on this display, with the
// environment this process started with, not the one it set for itself.
#include <gio/gio.h>

namespace pelura {

/** A new launch context (the caller unrefs it): the default display's when there is one. */
GAppLaunchContext* user_launch_context();

/** Gives `context`'s programs the start-up value of every variable this process changed. */
void restore_start_environment(GAppLaunchContext* context);

}  // namespace pelura
