/*
 * Runs a table of POSIX locale names through bcp47_from_posix_locale. The charset after the dot is
 * dropped, while a modifier may become a script (sr_RS@latin gives sr-Latn-RS), a trailing variant
 * (valencia) or nothing (euro).
 */
#include <gtest/gtest.h>

#include "platform/locale_tag.h"

using namespace pelura;

TEST(LocaleTag, PosixNamesBecomeBcp47Tags) {
  struct Case {
    const char* posix;
    const char* tag;  // null: no locale
  } cases[] = {
      {"zh_TW.UTF-8", "zh-TW"},
      {"zh_CN.GB18030", "zh-CN"},
      {"en_US", "en-US"},
      {"de", "de"},
      {"pt_BR.utf8", "pt-BR"},
      {"ko_KR.eucKR", "ko-KR"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"uz_UZ.UTF-8@cyrillic", "uz-Cyrl-UZ"},
      {"ca_ES.UTF-8@valencia", "ca-ES-valencia"},
      {"de_DE@euro", "de-DE"},
      {"es_419", "es-419"},
      {"ast_ES", "ast-ES"},
      {"C", nullptr},
      {"C.UTF-8", nullptr},
      {"POSIX", nullptr},
      {"", nullptr},
      {"x", nullptr},
      {"en_USA", nullptr},
      {"e1_US", nullptr},
  };
  for (const auto& c : cases) {
    auto tag = bcp47_from_posix_locale(c.posix);
    // Rows with a null tag take the other branch, because std::string cannot be built from null.
    if (c.tag) EXPECT_EQ(tag, std::optional<std::string>(c.tag)) << c.posix;
    else EXPECT_EQ(tag, std::nullopt) << c.posix;
  }
}
