// The script each page runs first is page_start.js as written, called with
// the window's values as JavaScript literals.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell/page_start_script.h"

using namespace pelura::shell;

TEST(PageStartScript, TheEmbeddedFileCalledWithTheWindowsValues) {
  std::ifstream in(std::string(PELURA_SOURCE_DIR) + "/src/shell/page_start.js", std::ios::binary);
  std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(file.empty());
  struct Case {
    std::string label;
    bool trace;
    std::string theme;
    std::string call;
  } cases[] = {
      {"main", false, "", R"(("main", false, "");)"},
      {"settings", true, "light", R"(("settings", true, "light");)"},
      {"main-2\"</script>", false, "dark", R"(("main-2\"</script>", false, "dark");)"},
  };
  for (const auto& c : cases) EXPECT_EQ(page_start_script(c.label, c.trace, c.theme), file + c.call + "\n") << c.label;
}
