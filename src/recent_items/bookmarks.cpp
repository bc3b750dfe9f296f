/*
 * Defines a bookmark hook that returns at once, ignoring its path.
 */
#include "recent_items/bookmarks.h"

namespace pelura {

void activate_bookmark_for_path(const std::string&) {}

}  // namespace pelura
