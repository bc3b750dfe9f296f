#include "platform/launcher_environment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/allocator_tuning.h"
#include "platform/own_environment.h"

namespace fs = std::filesystem;
using namespace pelura;

namespace {

std::string env_or(const char* name, const char* otherwise) {
  const char* v = std::getenv(name);
  return v ? v : otherwise;
}

void set_or_unset(const char* name, const char* value) {
  if (value) ::setenv(name, value, 1);
  else ::unsetenv(name);
}

}  // namespace

TEST(LauncherEnvironment, TheLauncherAddsHugePagesAndNotesWhatTheUserHad) {
  const std::string huge = kHugePagesTunable;
  struct Case {
    const char* what;
    const char* before;    // GLIBC_TUNABLES as the user had it; nullptr: unset
    std::string tunables;  // afterwards
    const char* note;      // nullptr: no note left
  } cases[] = {
      {"unset", nullptr, huge, ""},
      {"the user's own tunables", "glibc.malloc.arena_max=4", "glibc.malloc.arena_max=4:" + huge,
       "=glibc.malloc.arena_max=4"},
      {"the user's own choice of huge pages", "glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0", nullptr},
  };
  for (const auto& c : cases) {
    set_or_unset(kTunablesVariable, c.before);
    ::unsetenv(kTunablesAtStartVariable);
    prepare_launch_environment();
    EXPECT_EQ(env_or(kTunablesVariable, "(unset)"), c.tunables) << c.what;
    EXPECT_EQ(env_or(kTunablesAtStartVariable, "(none)"), c.note ? c.note : "(none)") << c.what;
  }
  ::unsetenv(kTunablesVariable);
  ::unsetenv(kTunablesAtStartVariable);
}

TEST(LauncherEnvironment, TheViewerGivesTheProgramsItOpensTheUsersOwnTunables) {
  ::setenv(kTunablesVariable, "glibc.malloc.arena_max=4", 1);
  ::unsetenv(kTunablesAtStartVariable);
  prepare_launch_environment();
  adopt_launch_environment();
  EXPECT_EQ(std::getenv(kTunablesAtStartVariable), nullptr) << "the note goes no further";
  std::map<std::string, std::optional<std::string>> start;
  for (const auto& [name, value] : environment_at_start()) start[name] = value;
  EXPECT_EQ(start[kTunablesVariable], std::optional<std::string>("glibc.malloc.arena_max=4"));
  ::unsetenv(kTunablesVariable);
}

TEST(LauncherEnvironment, TheLauncherStartsTheViewerBesideItWithItsArgumentsAndTheTunable) {
  fs::path dir = fs::temp_directory_path() / ("pelura-launcher-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(PELURA_LAUNCHER, dir / "pelura");
  fs::path out = dir / "out.txt";
  {
    std::ofstream viewer(dir / "pelura-viewer");
    viewer << "#!/bin/sh\nprintf '%s|%s|%s\\n' \"$1\" \"$2\" \"$GLIBC_TUNABLES\" > '" << out.string() << "'\n";
  }
  fs::permissions(dir / "pelura-viewer", fs::perms::owner_all);
  ::unsetenv(kTunablesVariable);
  const std::string command = "'" + (dir / "pelura").string() + "' 'a photo.jpg' second";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "a photo.jpg|second|" + std::string(kHugePagesTunable));
  fs::remove_all(dir);
}
