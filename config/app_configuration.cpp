/*
 * Gathers the constants compiled into the program into one AppConfiguration and finds page files
 * in it by key.
 */
#include "config/app_configuration.h"

#include <algorithm>
#include <cstring>

namespace pelura {

extern const EmbeddedAsset kEmbeddedPage[];
extern const std::size_t kEmbeddedPageCount;
extern const std::vector<std::string> kScriptHashes;
extern const unsigned char* const kWindowIconRgba;

AppConfiguration build_app_context() {
  AppConfiguration c;
  c.product_name = "Pelura";
  c.version = PELURA_VERSION;
  c.description = "A clean image viewer";
  c.identifier = "org.pelura.Pelura";
  c.author = "The Pelura developers";
  // The page table is borrowed, not copied: the configuration keeps a pointer to static data, so
  // copies of it stay valid.
  c.page = kEmbeddedPage;
  c.page_count = kEmbeddedPageCount;
  c.script_hashes = kScriptHashes;
  // Copies 32 * 32 * 4 = 4096 bytes, so the icon array must hold at least that many.
  std::memcpy(c.window_icon.data(), kWindowIconRgba, c.window_icon.size());
  return c;
}

const EmbeddedAsset* find_page_asset(const AppConfiguration& config, const std::string& key) {
  for (std::size_t i = 0; i < config.page_count; ++i)
    if (key == config.page[i].key) return &config.page[i];
  return nullptr;
}

}  // namespace pelura
