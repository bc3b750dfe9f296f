/*
 * Checks that set_own_environment changes a variable for this process while its earlier value is
 * noted, and that restore_start_environment puts the noted values into a GAppLaunchContext. The
 * variables must be prepared before the first set_own_environment call, as that is when the value
 * to restore is noted.
 */
#include "platform/own_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "platform/linux/launch_context.h"

using namespace pelura;

namespace {

// Splits at the first '=' so that a value may contain more of them. The array belongs to the
// caller, hence g_strfreev.
std::map<std::string, std::string> environment_of(GAppLaunchContext* context) {
  std::map<std::string, std::string> out;
  gchar** entries = g_app_launch_context_get_environment(context);
  for (gchar** e = entries; e && *e; ++e) {
    std::string entry = *e;
    auto eq = entry.find('=');
    if (eq != std::string::npos) out[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  g_strfreev(entries);
  return out;
}

}  // namespace

TEST(OwnEnvironment, ProgramsOpenedForTheUserGetTheValuesThisProcessStartedWith) {
  ::unsetenv("PELURA_TEST_WAS_UNSET");
  ::setenv("PELURA_TEST_WAS_SET", "users", 1);
  set_own_environment("PELURA_TEST_WAS_UNSET", "ours");
  set_own_environment("PELURA_TEST_WAS_SET", "ours");
  // A second change must not replace the noted "users" with "ours".
  set_own_environment("PELURA_TEST_WAS_SET", "ours again");
  EXPECT_STREQ(std::getenv("PELURA_TEST_WAS_UNSET"), "ours");
  EXPECT_STREQ(std::getenv("PELURA_TEST_WAS_SET"), "ours again");

  std::map<std::string, std::optional<std::string>> noted;
  for (const auto& [name, value] : environment_at_start()) noted[name] = value;
  // A variable that was unset is still listed, with an empty optional, which differs from one that
  // was never changed.
  ASSERT_TRUE(noted.count("PELURA_TEST_WAS_UNSET"));
  EXPECT_FALSE(noted["PELURA_TEST_WAS_UNSET"].has_value());
  EXPECT_EQ(noted["PELURA_TEST_WAS_SET"], std::optional<std::string>("users")) << "the first value is kept";

  GAppLaunchContext* context = g_app_launch_context_new();
  restore_start_environment(context);
  auto started = environment_of(context);
  g_object_unref(context);
  EXPECT_FALSE(started.count("PELURA_TEST_WAS_UNSET"));
  EXPECT_EQ(started["PELURA_TEST_WAS_SET"], "users");
  EXPECT_TRUE(started.count("PATH")) << "the rest of the environment stays";
  ::unsetenv("PELURA_TEST_WAS_UNSET");
  ::unsetenv("PELURA_TEST_WAS_SET");
}
