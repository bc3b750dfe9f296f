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
  EXPECT_EQ(config.script_hashes[0].rfind("'sha256-", 0), 0u);
}

TEST(EmbeddedPage, CorruptStreamIsRefused) {
  const unsigned char junk[] = {0xff, 0x00, 0x13, 0x37};
  EXPECT_FALSE(brotli_decompress(junk, sizeof junk).has_value());
}
