#pragma once
// The hand-over from the launcher to the viewer. The launcher sets what the
// C library reads only when a process starts: the allocator's huge-page
// tunable, and the libraries to load first. It notes what each variable held
// before; the viewer takes the notes, so the programs it opens for the user
// get the user's own values back.
#include <string>

namespace pelura {

/** The note on GLIBC_TUNABLES: empty when it was unset, "=" and its value when it was set. */
inline constexpr const char* kTunablesAtStartVariable = "PELURA_GLIBC_TUNABLES_AT_START";
/** The dynamic loader's list of libraries loaded ahead of a program's own, separated by colons. */
inline constexpr const char* kPreloadVariable = "LD_PRELOAD";
/** The note on LD_PRELOAD, in the same form. */
inline constexpr const char* kPreloadAtStartVariable = "PELURA_LD_PRELOAD_AT_START";

/**
 * The launcher's side: adds the huge-page tunable unless the user's own list
 * names it, puts each library of `early_libraries` (paths separated by colons)
 * that can be read ahead of the user's own preloads, and leaves a note for
 * each variable it changed.
 */
void prepare_launch_environment(const std::string& early_libraries = "");

/** The viewer's side: records the noted start values (see own_environment.h) and removes the notes. */
void adopt_launch_environment();

}  // namespace pelura
