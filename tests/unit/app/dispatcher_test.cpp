/*
 * Runs commands by name through `call` against a FakeApp and compares the answers, error texts and
 * effects on the app. The first test pins the whole command table; later ones cover argument
 * errors, then single commands, using real files in a temporary directory. The last test needs no
 * fixture, as it exercises CommandArgs directly. Error texts are compared in full, so a change of
 * wording in the dispatcher shows up here.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;
namespace fs = std::filesystem;

namespace {

// GoogleTest makes a new fixture object for each test, so app and state start fresh. The process
// id keeps test processes running at the same time out of each other's directory; within one
// process the same path is made and removed around each test.
struct DispatcherTest : ::testing::Test {
  FakeApp app;
  AppState state;
  fs::path dir = fs::temp_directory_path() / ("pelura-dispatch-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir); }
  void TearDown() override { fs::remove_all(dir); }
};

TEST_F(DispatcherTest, EveryCommandRunsWhereItMust) {
  const std::map<std::string, Execution> expected = {
      {"quit_app", Execution::Sync},
      {"get_settings", Execution::Serial},
      {"update_settings", Execution::Serial},
      {"emit_settings_changed", Execution::Sync},
      {"app_metadata", Execution::Sync},
      {"read_file_bytes", Execution::Blocking},
      {"path_is_directory", Execution::Sync},
      {"watch_directory", Execution::Sync},
      {"unwatch_directory", Execution::Sync},
      {"list_image_files", Execution::Blocking},
      {"get_image_size", Execution::Blocking},
      {"read_file_metadata", Execution::Blocking},
      {"decode_image_bytes", Execution::Blocking},
      {"decode_thumbnail_cached", Execution::Blocking},
      {"clear_thumbnail_cache", Execution::Blocking},
      {"get_thumbnail_cache_stats", Execution::Blocking},
      {"reveal_in_thumbnail_cache", Execution::Sync},
      {"add_recent_item", Execution::Serial},
      {"get_recent_items", Execution::Serial},
      {"remove_recent_item", Execution::Serial},
      {"clear_recent_items", Execution::Serial},
      {"set_menu_language", Execution::Sync},
      {"open_main_window", Execution::Sync},
      {"open_settings_window", Execution::Sync},
      {"copy_file_to_clipboard", Execution::Sync},
      {"copy_path_to_clipboard", Execution::Sync},
      {"open_in_default_app", Execution::Sync},
      {"get_apps_for_file", Execution::Sync},
      {"open_with_app", Execution::Sync},
  };
  std::map<std::string, Execution> found;
  for (const auto& e : command_table()) {
    // emplace reports false for a name already in the map, which would otherwise hide a second
    // entry.
    EXPECT_TRUE(found.emplace(e.name, e.execution).second) << e.name << " is listed twice";
    // Addresses are compared, so the lookup must return the table's own entry and not an equal
    // copy.
    EXPECT_EQ(find_command(e.name), &e) << e.name;
  }
  // Comparing whole maps catches a missing command, an extra one and a changed execution kind
  // alike. A new command therefore needs a line in `expected`.
  EXPECT_EQ(found, expected);
}

TEST_F(DispatcherTest, NamesMatchExactly) {
  EXPECT_EQ(call(app, state, "Quit_App", Json::object()).error_text(), "Command Quit_App not found");
  // The wrongly cased name must not reach quit_app, which would have set an exit code.
  EXPECT_FALSE(app.exit_code.has_value());
}

TEST_F(DispatcherTest, ArgumentErrorsNameKeyAndCommand) {
  // Each case has one bad argument: a missing key, or a JSON value of the wrong type. The
  // isDirectory case supplies a good path, so the error has to name the second key.
  struct Case {
    const char* command;
    Json args;
    const char* text;
  } cases[] = {
      {"set_menu_language",
       {{"lang", "fr"}},
       "invalid args `language` for command `set_menu_language`: command set_menu_language missing required key "
       "language"},
      {"path_is_directory",
       {{"path", 5}},
       "invalid args `path` for command `path_is_directory`: invalid type: integer `5`, expected a string"},
      {"read_file_bytes",
       {{"path", nullptr}},
       "invalid args `path` for command `read_file_bytes`: invalid type: null, expected a string"},
      {"open_main_window",
       {{"openPath", true}},
       "invalid args `openPath` for command `open_main_window`: invalid type: boolean `true`, expected a string"},
      {"path_is_directory",
       {{"path", -7}},
       "invalid args `path` for command `path_is_directory`: invalid type: integer `-7`, expected a string"},
      {"path_is_directory",
       {{"path", 1.5}},
       "invalid args `path` for command `path_is_directory`: invalid type: floating point `1.5`, expected a string"},
      {"add_recent_item",
       {{"path", "/a"}, {"isDirectory", "yes"}},
       "invalid args `isDirectory` for command `add_recent_item`: invalid type: string \"yes\", expected a boolean"},
      {"path_is_directory",
       {{"path", Json::array({1})}},
       "invalid args `path` for command `path_is_directory`: invalid type: sequence, expected a string"},
      {"path_is_directory",
       {{"path", Json::object()}},
       "invalid args `path` for command `path_is_directory`: invalid type: map, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(call(app, state, c.command, c.args).error_text(), c.text) << c.command;
  // A refused call must leave no event behind.
  EXPECT_TRUE(app.events().empty());
}

TEST_F(DispatcherTest, AppMetadataAnswersNameThenVersion) {
  auto r = call(app, state, "app_metadata", Json::object());
  // The comparison is on the dumped text, so the order of the keys counts too.
  EXPECT_EQ(r.value().dump(), R"({"name":"Pelura","version":"1.3.12"})");
}

TEST_F(DispatcherTest, QuitAppRequestsExitZero) {
  EXPECT_TRUE(call(app, state, "quit_app", Json::object()).value().is_null());
  // exit_code is empty until a quit is requested, so this tells a requested exit with 0 from no
  // request at all.
  EXPECT_EQ(app.exit_code, 0);
}

TEST_F(DispatcherTest, ReadFileBytesAnswersTheBytesThemselves) {
  // The length is passed because the data starts with a NUL byte, which would end a C string at
  // once. The temporary stream closes at the end of the statement, so the bytes are on file before
  // the command reads them.
  std::ofstream(dir / "a.bin", std::ios::binary).write("\x00\xff\x10", 3);
  std::ofstream(dir / "empty.bin");
  auto bytes = call(app, state, "read_file_bytes", {{"path", (dir / "a.bin").string()}});
  // This is an ASSERT because the next check dereferences data(), which is meaningful only for a
  // Bytes answer.
  ASSERT_EQ(bytes.kind(), CommandResult::Kind::Bytes) << bytes.error_text();
  EXPECT_EQ(*bytes.data(), ByteBuffer({0x00, 0xff, 0x10}));
  auto empty = call(app, state, "read_file_bytes", {{"path", (dir / "empty.bin").string()}});
  // An empty file is a success with an empty buffer, not an error or a null value.
  ASSERT_EQ(empty.kind(), CommandResult::Kind::Bytes) << empty.error_text();
  EXPECT_TRUE(empty.data()->empty());
  EXPECT_EQ(call(app, state, "read_file_bytes", {{"path", (dir / "missing").string()}}).error_text(),
            "No such file or directory (os error 2)");
}

TEST_F(DispatcherTest, ReadFileBytesRefusesWhatIsNotARegularFile) {
  // Opening a FIFO for reading normally blocks until a writer comes, and /dev/zero never ends. A
  // command that simply read them could hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (std::string path : {(dir / "fifo").string(), std::string("/dev/zero"), dir.string()})
    EXPECT_TRUE(call(app, state, "read_file_bytes", {{"path", path}}).is_error()) << path;
}

TEST_F(DispatcherTest, PathIsDirectoryFollowsLinks) {
  fs::create_directory(dir / "d");
  std::ofstream(dir / "f");
  fs::create_directory_symlink(dir / "d", dir / "link");
  // The target is never created, so following this link fails. The command must report that as an
  // error, where a plain file answers false.
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_EQ(call(app, state, "path_is_directory", {{"path", (dir / "d").string()}}).value(), true);
  EXPECT_EQ(call(app, state, "path_is_directory", {{"path", (dir / "link").string()}}).value(), true);
  EXPECT_EQ(call(app, state, "path_is_directory", {{"path", (dir / "f").string()}}).value(), false);
  EXPECT_EQ(call(app, state, "path_is_directory", {{"path", (dir / "dangling").string()}}).error_text(),
            "No such file or directory (os error 2)");
}

TEST_F(DispatcherTest, SetMenuLanguageTakesATextAndAnswersNull) {
  EXPECT_TRUE(call(app, state, "set_menu_language", {{"language", "fr"}}).value().is_null());
  // Changing the menu language must not send an event.
  EXPECT_TRUE(app.events().empty());
  EXPECT_EQ(call(app, state, "set_menu_language", {{"language", 5}}).error_text(),
            "invalid args `language` for command `set_menu_language`: invalid type: integer `5`, expected a string");
}

}  // namespace

TEST(CommandArgs, WholeNumbersOnlyForU32) {
  // The values sit around the limits of u32: 4294967295 is the largest that fits and 4294967296 is
  // one too many. Integers out of range give "invalid value", while a fraction or a string gives
  // "invalid type", even "7", which is not converted.
  Json args = {{"a", -1}, {"b", 1.5}, {"c", 4294967296ull}, {"d", 4294967295ull}, {"e", "7"}};
  CommandArgs taken(args, "decode_thumbnail_cached");
  // Turns the outcome into text: "ok" when the value is accepted, else the exception's message.
  // Other exception types are not caught and fail the test.
  auto text = [&](const char* key) {
    try {
      taken.u32(key);
      return std::string("ok");
    } catch (const InvalidArgs& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(text("a"),
            "invalid args `a` for command `decode_thumbnail_cached`: invalid value: integer `-1`, expected u32");
  EXPECT_EQ(text("b"),
            "invalid args `b` for command `decode_thumbnail_cached`: invalid type: floating point `1.5`, expected u32");
  EXPECT_EQ(
      text("c"),
      "invalid args `c` for command `decode_thumbnail_cached`: invalid value: integer `4294967296`, expected u32");
  EXPECT_EQ(text("d"), "ok");
  EXPECT_EQ(text("e"),
            "invalid args `e` for command `decode_thumbnail_cached`: invalid type: string \"7\", expected u32");
}
