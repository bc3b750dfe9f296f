/*
 * Builds the text of a call to the embedded script, passing label, trace switch and theme as
 * arguments. Both strings go through Json so that quotes and backslashes in them stay inside the
 * JavaScript literal.
 */
#include "shell/page_start_script.h"

#include "core/json.h"
#include "page_start_js.h"  // generated from page_start.js

namespace pelura::shell {

std::string page_start_script(const std::string& label, bool startup_trace, const std::string& theme) {
  return std::string(kPageStartJs, sizeof kPageStartJs) + "(" + Json(label).dump() + ", " +
         (startup_trace ? "true" : "false") + ", " + Json(theme).dump() + ");\n";
}

}  // namespace pelura::shell
