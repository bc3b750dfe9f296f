/*
 * Checks which addresses the page may navigate to and that the page embedded in the program is
 * complete. Navigation is judged from the URI and the user gesture alone. The page tests take the
 * asset table from build_app_context(), find entries by key and unpack them with
 * brotli_decompress, which gives an empty optional for a broken stream.
 */
#include <gtest/gtest.h>

#include "config/app_configuration.h"
#include "shell/brotli_stream.h"
#include "shell/navigation_policy.h"
#include "shell/shell_app.h"

using namespace pelura;
using namespace pelura::shell;

TEST(NavigationPolicy, OnlyOurOriginLoads) {
  struct Case {
    const char* uri;
    bool gesture;
    NavigationVerdict verdict;
  } cases[] = {
      {"pelura://localhost/index.html?openPath=%2Fa", false, NavigationVerdict::Allow},
      {"pelura://localhost", false, NavigationVerdict::Allow},
      {"pelura://localhostevil/index.html", true, NavigationVerdict::Refuse},
      {"pelura://other/index.html", true, NavigationVerdict::Refuse},
      {"https://example.org/", true, NavigationVerdict::OpenExternally},
      {"http://example.org/", true, NavigationVerdict::OpenExternally},
      {"mailto:someone@example.org", true, NavigationVerdict::OpenExternally},
      {"tel:+123", true, NavigationVerdict::OpenExternally},
      {"https://example.org/", false, NavigationVerdict::Refuse},
      {"file:///etc/passwd", true, NavigationVerdict::Refuse},
      {"javascript:alert(1)", true, NavigationVerdict::Refuse},
      {"ftp://example.org/", true, NavigationVerdict::Refuse},
      {"about:blank", true, NavigationVerdict::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(judge_navigation(c.uri, c.gesture), c.verdict) << c.uri;
}

TEST(EmbeddedPage, EveryAssetDecompressesAndKeysAreExact) {
  AppConfiguration config = build_app_context();
  // With an empty table the loop below would pass without checking anything.
  ASSERT_GT(config.page_count, 0u);
  ASSERT_NE(find_page_asset(config, "/index.html"), nullptr);
  EXPECT_EQ(find_page_asset(config, "/INDEX.HTML"), nullptr);
  EXPECT_EQ(find_page_asset(config, "index.html"), nullptr);
  for (std::size_t i = 0; i < config.page_count; ++i) {
    auto text = brotli_decompress(config.page[i].data, config.page[i].size);
    ASSERT_TRUE(text.has_value()) << config.page[i].key;
  }
  auto html =
      brotli_decompress(find_page_asset(config, "/index.html")->data, find_page_asset(config, "/index.html")->size);
  EXPECT_NE(html->find("<div id=\"app\">"), std::string::npos);
  EXPECT_EQ(config.script_hashes.size() >= 2, true);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(config.script_hashes[0].rfind("'sha256-", 0), 0u);
}

// The theme chunk is a module script of its own ahead of the main one, so it
// runs first and is fetched once; every script the document names is embedded.
TEST(EmbeddedPage, TheThemeChunkIsTheFirstModuleScript) {
  AppConfiguration config = build_app_context();
  const EmbeddedAsset* index = find_page_asset(config, "/index.html");
  ASSERT_NE(index, nullptr);
  std::string html = *brotli_decompress(index->data, index->size);
  EXPECT_EQ(html.find("modulepreload"), std::string::npos);
  std::vector<std::string> scripts;
  const std::string marker = "<script type=\"module\" crossorigin src=\"";
  // Collects the module scripts in document order. Each search resumes one character past the last
  // match, and the address runs from the end of the marker to the next quote.
  for (auto at = html.find(marker); at != std::string::npos; at = html.find(marker, at + 1)) {
    auto start = at + marker.size();
    scripts.push_back(html.substr(start, html.find('"', start) - start));
  }
  // Must stop the test on a wrong count, because the lines below index both entries.
  ASSERT_EQ(scripts.size(), 2u) << html;
  EXPECT_EQ(scripts[0].rfind("/assets/theme-", 0), 0u) << scripts[0];
  EXPECT_EQ(scripts[1].rfind("/assets/index-", 0), 0u) << scripts[1];
  // The addresses begin with a slash, as the asset keys do, so they can be looked up unchanged.
  for (const auto& src : scripts) EXPECT_NE(find_page_asset(config, src), nullptr) << src;
}

TEST(EmbeddedPage, CorruptStreamIsRefused) {
  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
  EXPECT_FALSE(brotli_decompress(junk, sizeof junk).has_value());
}
