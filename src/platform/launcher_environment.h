#pragma once
// The hand-over from the launcher to the viewer. The launcher adds the
// allocator's huge-page tunable, which glibc reads only when a process
// starts, and notes what the variable held before; the viewer takes the note,
// so the programs it opens for the user get the user's own value back.

namespace pelura {

/** The note: empty when GLIBC_TUNABLES was unset, "=" and its value when it was set. */
inline constexpr const char* kTunablesAtStartVariable = "PELURA_GLIBC_TUNABLES_AT_START";

/** The launcher's side: adds the tunable unless the user's own list names it, and leaves the note. */
void prepare_launch_environment();

/** The viewer's side: records the noted start value (see own_environment.h) and removes the note. */
void adopt_launch_environment();

}  // namespace pelura
