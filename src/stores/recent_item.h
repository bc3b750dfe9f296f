#pragma once
#include <cstdint>
#include <string>

namespace pelura {

struct RecentItem {
  std::string path;
  bool is_directory = false;
  std::uint64_t timestamp = 0;  // whole seconds since the Unix epoch

  bool operator==(const RecentItem&) const = default;
};

}  // namespace pelura
