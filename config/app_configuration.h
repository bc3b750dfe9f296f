#pragma once
// The program's build-time configuration: identity, the embedded page and
// the window icon.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/embedded_asset.h"

namespace pelura {

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string description;
  std::string identifier;  // names the data folder
  std::string author;
  const EmbeddedAsset* page = nullptr;
  std::size_t page_count = 0;
  std::vector<std::string> script_hashes;               // CSP source form, main script first
  std::array<std::uint8_t, 32 * 32 * 4> window_icon{};  // RGBA, rows top to bottom
};

AppConfiguration build_app_context();

// Exact-key lookup in the embedded page; null when absent.
const EmbeddedAsset* find_page_asset(const AppConfiguration& config, const std::string& key);

}  // namespace pelura
