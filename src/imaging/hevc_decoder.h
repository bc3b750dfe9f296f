#pragma once
// libheif's HEVC pictures decoded by libde265 with worker threads, so a
// picture coded in parallel rows (as phone and x265 encoders write them)
// decodes on several cores. Registered once; later calls do nothing.

namespace pelura {

void register_threaded_hevc_decoder();

}  // namespace pelura
