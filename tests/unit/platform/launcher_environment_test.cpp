/*
 * Follows the environment from the launcher to the viewer and on to the programs it opens. The
 * launcher adds a tunable and preloaded libraries and leaves notes of the earlier values; the
 * viewer reads the notes, removes them and reports the user's own values. The first tests change
 * this process's environment, so they clear the variables again, and the last one runs the real
 * launcher.
 */
#include "platform/launcher_environment.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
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

// A null value unsets the variable, which the code under test must tell apart from an empty one.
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
    // The note is empty when the variable was unset and "=" plus the value when it was set. No
    // note means that the launcher changed nothing, as when the user has already chosen about huge
    // pages.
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

TEST(LauncherEnvironment, TheLauncherPutsTheEarlyLibrariesThatExistAheadOfTheUsersOwn) {
  fs::path dir = fs::temp_directory_path() / ("pelura-preload-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string voice = (dir / "libvoice.so.1").string();
  const std::string other = (dir / "libother.so.1").string();
  // The launcher code needs the files to exist; their content is no real library, and nothing here
  // loads them.
  std::ofstream(voice) << "x";
  std::ofstream(other) << "x";
  const std::string missing = (dir / "libmissing.so.1").string();
  const std::string own = "/opt/own.so";
  struct Case {
    const char* what;
    // A colon-separated list, tried in order. With voice and other named and voice already in the
    // user's list, other alone goes in front, giving other:own:voice.
    std::string early;                  // what the build names
    std::optional<std::string> before;  // LD_PRELOAD as the user had it
    std::string preload;                // afterwards
    std::string note;
  } cases[] = {
      {"nothing named", "", std::nullopt, "(unset)", "(none)"},
      {"one library, nothing preloaded", voice, std::nullopt, voice, ""},
      {"ahead of the user's own", voice, own, voice + ":" + own, "=" + own},
      {"a missing library is left out", missing + ":" + voice, std::nullopt, voice, ""},
      {"only missing ones: nothing changes", missing, own, own, "(none)"},
      {"one the user preloads already stays where it is", voice + ":" + other, own + ":" + voice,
       other + ":" + own + ":" + voice, "=" + own + ":" + voice},
  };
  for (const auto& c : cases) {
    set_or_unset(kPreloadVariable, c.before ? c.before->c_str() : nullptr);
    ::unsetenv(kPreloadAtStartVariable);
    // The call deals with the tunables as well, which is why all four variables are cleared after
    // the loop.
    prepare_launch_environment(c.early);
    EXPECT_EQ(env_or(kPreloadVariable, "(unset)"), c.preload) << c.what;
    EXPECT_EQ(env_or(kPreloadAtStartVariable, "(none)"), c.note) << c.what;
  }
  ::unsetenv(kPreloadVariable);
  ::unsetenv(kPreloadAtStartVariable);
  ::unsetenv(kTunablesVariable);
  ::unsetenv(kTunablesAtStartVariable);
  fs::remove_all(dir);
}

// One test for both variables: the viewer records each start value once per process.
TEST(LauncherEnvironment, TheViewerGivesTheProgramsItOpensTheUsersOwnValues) {
  ::setenv(kTunablesVariable, "glibc.malloc.arena_max=4", 1);
  ::setenv(kPreloadVariable, "/opt/own.so", 1);
  ::unsetenv(kTunablesAtStartVariable);
  ::unsetenv(kPreloadAtStartVariable);
  // The launcher's own path serves as the early library. Setting LD_PRELOAD here does not affect
  // this process, since the loader reads it at program start.
  prepare_launch_environment(PELURA_LAUNCHER);  // any file that can be read
  ASSERT_EQ(env_or(kPreloadVariable, ""), std::string(PELURA_LAUNCHER) + ":/opt/own.so");
  // This must follow the launcher's step, whose notes it turns into the start values checked
  // below.
  adopt_launch_environment();
  EXPECT_EQ(std::getenv(kTunablesAtStartVariable), nullptr) << "the notes go no further";
  EXPECT_EQ(std::getenv(kPreloadAtStartVariable), nullptr) << "the notes go no further";
  std::map<std::string, std::optional<std::string>> start;
  // An empty optional would mean that the variable was unset when the user started the program.
  for (const auto& [name, value] : environment_at_start()) start[name] = value;
  EXPECT_EQ(start[kTunablesVariable], std::optional<std::string>("glibc.malloc.arena_max=4"));
  EXPECT_EQ(start[kPreloadVariable], std::optional<std::string>("/opt/own.so"));
  ::unsetenv(kTunablesVariable);
  ::unsetenv(kPreloadVariable);
}

TEST(LauncherEnvironment, TheLauncherStartsTheViewerBesideItWithItsArgumentsTheTunableAndThePreloads) {
  fs::path dir = fs::temp_directory_path() / ("pelura-launcher-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(PELURA_LAUNCHER, dir / "pelura");
  fs::path out = dir / "out.txt";
  {
    std::ofstream viewer(dir / "pelura-viewer");
    // The script writes its first two arguments and both variables on one line, separated by bars.
    // The dollar signs are expanded when the script runs, so they show what the launcher passed
    // on.
    viewer << "#!/bin/sh\nprintf '%s|%s|%s|%s\\n' \"$1\" \"$2\" \"$GLIBC_TUNABLES\" \"$LD_PRELOAD\" > '" << out.string()
           << "'\n";
  }
  // Without the execute permission the launcher could not start the script.
  fs::permissions(dir / "pelura-viewer", fs::perms::owner_all);
  ::unsetenv(kTunablesVariable);
  ::unsetenv(kPreloadVariable);
  // The quoted name with a space must arrive as a single argument.
  const std::string command = "'" + (dir / "pelura").string() + "' 'a photo.jpg' second";
  const int status = std::system(command.c_str());
  // The exit status has a meaning only after a normal exit, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  // The build names the libraries that exist on this machine.
  EXPECT_EQ(line, "a photo.jpg|second|" + std::string(kHugePagesTunable) + "|" + PELURA_EARLY_LIBRARIES);
  fs::remove_all(dir);
}
