#include "platform/folder_test.h"

#include <sys/stat.h>

namespace pelura {

// A link to a folder counts as the folder: stat() follows links, and Linux
// has no reparse points whose own entry would need excluding.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace pelura
