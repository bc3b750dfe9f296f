/*
 * Checks which environment variables the shell sets for the web engine and GTK, given automation,
 * a GPU and what the user has already set. Each case passes its own map as the lookup, so the real
 * environment plays no part. The result is compared as a list, so the order of the pairs counts
 * too.
 */
#include "shell/engine_environment.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace pelura::shell;

namespace {

struct Case {
  const char* name;
  bool automation;
  bool gpu;
  std::map<std::string, std::string> set;
  std::vector<std::pair<std::string, std::string>> expected;
};

}  // namespace

// GDK_GL follows the compositing mode that results, not the GPU alone: with a GPU and the user's
// "1" it is still disabled, and without one the user's "0" leaves it unset.
TEST(EngineEnvironment, CompositingAndGtkGlFollowTheMachineAndKeepTheUsersValues) {
  const std::vector<std::pair<std::string, std::string>> cpu = {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                                                {"GDK_GL", "disable"}};
  const Case cases[] = {
      {"no GPU", false, false, {}, cpu},
      {"a GPU", false, true, {}, {}},
      {"no GPU, driven by WebDriver", true, false, {}, {}},
      {"the user turned compositing on", false, false, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}}, {}},
      {"the user turned compositing off with a GPU",
       false,
       true,
       {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}},
       {{"GDK_GL", "disable"}}},
      {"the user's own GTK GL flags", false, false, {{"GDK_GL", "always"}}, {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}},
  };
  for (const Case& c : cases) {
    auto lookup = [&](const char* name) -> const char* {
      auto it = c.set.find(name);
      // A null pointer stands for an unset variable, as with getenv.
      return it == c.set.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(engine_environment(c.automation, c.gpu, lookup), c.expected) << c.name;
  }
}
