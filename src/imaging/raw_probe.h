#pragma once
// LibRaw's header parse tried first in a child process, so a file that
// crashes or hangs the parser fails to open instead of ending the viewer.
#include <string>

#include "imaging/image_bytes.h"

namespace pelura {

// Whether LibRaw reads the header of these bytes and returns. Yes when the
// child cannot be made: the bytes are then read as before.
bool raw_header_survives(const ImageBytes& file_bytes);

// The same for a file LibRaw opens itself. The answer is kept for the file
// as it stands (device, inode, size and time of change).
bool raw_file_header_survives(const std::string& path);

}  // namespace pelura
