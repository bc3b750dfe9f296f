/*
 * Checks settings at three levels: the text reader and writer alone, load_settings and
 * save_settings on a real file, and the commands that use them. The text tests need no folder,
 * while the file and command tests run in the data folder their fixture provides. One rule runs
 * through all levels: a record is accepted whole or refused, so load_settings answers complete
 * defaults for a damaged file, and a refused save leaves the earlier file as it was. The tests
 * that lower the file size limit or change the working directory put it back before they check the
 * outcome.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>
#include <limits>

#include "stores/json_writer.h"
#include "stores/settings_store.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;

namespace {

// No value here equals its default (true, "system", "", 2000, 0.1), so a result that fell back to
// the defaults can't be mistaken for this record.
constexpr const char* kValid =
    R"({"recursiveSubdirectories":false,"theme":"dark","language":"fr","autoplayIntervalMs":1500,"wheelZoomStep":0.25})";

// Gives balanced empty arrays, so nested(2) is "[[]]". The count must not be negative, because the
// cast would turn it into a huge length.
std::string nested(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') + std::string(static_cast<std::size_t>(levels), ']');
}

// A valid record carrying `extra` as an unknown key's value.
std::string with_extra(const std::string& extra) {
  // The text is pasted in raw, without quoting, so a caller can pass malformed JSON as well as a
  // valid value. The rest of the record is complete, which leaves `extra` as the only possible
  // reason for a refusal.
  return R"({"x":)" + extra +
         R"(,"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":1,"wheelZoomStep":1})";
}

// Each refused row pins the exact message, because the command tests below expect the same words
// after their own prefix. Where several things are missing, the message names the first in field
// order: with both `language` and `autoplayIntervalMs` absent, it is `language`. An alias counts
// as the field itself, so giving both spellings is a duplicate even when the values agree.
TEST(SettingsReader, FileTextRules) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"object", kValid, nullptr},
      {"keys in any order, blanks around",
       " \r\n\t{\"wheelZoomStep\":0.25,\"autoplayIntervalMs\":1500,\"language\":\"fr\",\"theme\":\"dark\","
       "\"recursiveSubdirectories\":false}\n ",
       nullptr},
      {"aliases",
       R"({"recursive_subdirectories":false,"theme":"dark","language":"fr","autoplay_interval_ms":1500,"wheelZoomStep":0.25})",
       nullptr},
      {"array form", R"([false,"dark","fr",1500,0.25])", nullptr},
      {"unknown keys skipped, even repeated and nested", with_extra(R"({"a":[1,{"b":null}],"a":2})"), nullptr},
      {"field and its alias",
       R"({"recursiveSubdirectories":true,"recursive_subdirectories":true,"theme":"","language":"","autoplayIntervalMs":1,"wheelZoomStep":1})",
       "duplicate field `recursiveSubdirectories`"},
      {"same key twice",
       R"({"recursiveSubdirectories":true,"theme":"a","theme":"b","language":"","autoplayIntervalMs":1,"wheelZoomStep":1})",
       "duplicate field `theme`"},
      {"interval alias twice",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplay_interval_ms":1,"autoplayIntervalMs":1,"wheelZoomStep":1})",
       "duplicate field `autoplayIntervalMs`"},
      {"missing last field", R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":1})",
       "missing field `wheelZoomStep`"},
      {"first missing in field order", R"({"wheelZoomStep":1,"recursiveSubdirectories":true,"theme":""})",
       "missing field `language`"},
      {"no alias for the step",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":1,"wheel_zoom_step":1})",
       "missing field `wheelZoomStep`"},
      {"keys are case-sensitive",
       R"({"RecursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":1,"wheelZoomStep":1})",
       "missing field `recursiveSubdirectories`"},
      {"interval with a fraction",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":2000.0,"wheelZoomStep":1})",
       "invalid type: floating point `2000.0`, expected u64"},
      {"interval with an exponent",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":2e3,"wheelZoomStep":1})",
       "invalid type: floating point `2000.0`, expected u64"},
      {"negative interval",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":-1,"wheelZoomStep":1})",
       "invalid value: integer `-1`, expected u64"},
      {"interval past 64 bits",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":18446744073709551616,"wheelZoomStep":1})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"largest interval",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":18446744073709551615,"wheelZoomStep":1})",
       nullptr},
      {"boolean as text",
       R"({"recursiveSubdirectories":"yes","theme":"","language":"","autoplayIntervalMs":1,"wheelZoomStep":1})",
       "invalid type: string \"yes\", expected a boolean"},
      {"null text",
       R"({"recursiveSubdirectories":true,"theme":null,"language":"","autoplayIntervalMs":1,"wheelZoomStep":1})",
       "invalid type: null, expected a string"},
      {"number as text",
       R"({"recursiveSubdirectories":true,"theme":"","language":5,"autoplayIntervalMs":1,"wheelZoomStep":1})",
       "invalid type: integer `5`, expected a string"},
      {"step as text",
       R"({"recursiveSubdirectories":true,"theme":"","language":"","autoplayIntervalMs":1,"wheelZoomStep":"0.1"})",
       "invalid type: string \"0.1\", expected f64"},
      {"four values", R"([true,"","",1])", "invalid length 4, expected struct AppSettings with 5 elements"},
      {"six values", R"([true,"","",1,0.5,0])", "invalid length 6, expected fewer elements in array"},
      {"array element of the wrong type", R"([true,"","",1.5,0.5])",
       "invalid type: floating point `1.5`, expected u64"},
      {"a string", R"("settings")", "invalid type: string \"settings\", expected struct AppSettings"},
      {"a number", "7", "invalid type: integer `7`, expected struct AppSettings"},
      {"null", "null", "invalid type: null, expected struct AppSettings"},
  };
  for (const auto& c : cases) {
    // The interval rows show how a number's spelling decides its type: 2000.0 and 2e3 are both
    // floating point and refused, although their value is whole. 18446744073709551615 is the
    // largest 64-bit value and passes; one more no longer fits and is reported as floating point.
    auto read = read_app_settings_text(c.text);
    if (c.error) {
      EXPECT_FALSE(read) << c.what;
      EXPECT_EQ(read.error(), c.error) << c.what;
    } else {
      // The streamed message is built only when the expectation fails, so error() is not asked of
      // a successful read.
      EXPECT_TRUE(read) << c.what << ": " << read.error();
    }
  }
}

// Only the refusal is checked here, not the message, since these texts fail as JSON before the
// rules about fields matter.
TEST(SettingsReader, MalformedTextIsRefused) {
  const std::string valid = kValid;
  // Most entries damage the valid record in one place. Cutting one character removes the closing
  // brace, which ",}" then puts back behind a comma. Cutting two leaves the text ending in 0.2, a
  // complete number inside an object that is never closed.
  const std::string bad[] = {
      "\xEF\xBB\xBF" + valid,                    // byte-order mark
      valid.substr(0, valid.size() - 1) + ",}",  // trailing comma
      "// note\n" + valid,                       // comment
      valid + " {}",                             // a second value
      valid + "\v",                              // whitespace JSON does not allow
      valid.substr(0, valid.size() - 2),         // cut short
      "",                                        // empty
      with_extra("\"\xC3\x28\""),                // invalid UTF-8 inside a string
      with_extra("\"\\ud800\""),                 // lone surrogate escape
      with_extra("1e999"),                       // out of range
  };
  for (const auto& text : bad) EXPECT_FALSE(read_app_settings_text(text)) << text;
}

// The record's own brace is level 1, so 126 arrays inside it reach level 127 and pass, while 127
// arrays reach level 128 and are refused. The arrays sit under an unknown key, which shows that
// skipped values count towards the depth too.
TEST(SettingsReader, NestingStopsAtLevel127CountingTheRecord) {
  EXPECT_TRUE(read_app_settings_text(with_extra(nested(126))));
  EXPECT_FALSE(read_app_settings_text(with_extra(nested(127))));
}

TEST(SettingsReader, ReadsValuesAndTheirEscapes) {
  auto read = read_app_settings_text(
      R"({"recursiveSubdirectories":false,"theme":"a\"b\\c","language":"x\ty\u00e9中","autoplayIntervalMs":0,"wheelZoomStep":1})");
  ASSERT_TRUE(read) << read.error();
  // The extra parentheses keep the commas inside the braces from being taken as separate macro
  // arguments.
  EXPECT_EQ(*read, (AppSettings{false, "a\"b\\c", "x\ty\xC3\xA9\xE4\xB8\xAD", 0, 1.0}));
}

// Compares whole texts, so indentation, field order and the absence of a final newline are all
// part of the file format.
TEST(SettingsWriter, FileTextIsExact) {
  EXPECT_EQ(serialize_app_settings(AppSettings{}),
            "{\n"
            "  \"recursiveSubdirectories\": true,\n"
            "  \"theme\": \"system\",\n"
            "  \"language\": \"\",\n"
            "  \"autoplayIntervalMs\": 2000,\n"
            "  \"wheelZoomStep\": 0.1\n"
            "}");
  // Each field differs from its default here, so a writer that ignored one of them would fail.
  EXPECT_EQ(serialize_app_settings(AppSettings{false, "dark", "zh-CN", 1500, 0.05}),
            "{\n"
            "  \"recursiveSubdirectories\": false,\n"
            "  \"theme\": \"dark\",\n"
            "  \"language\": \"zh-CN\",\n"
            "  \"autoplayIntervalMs\": 1500,\n"
            "  \"wheelZoomStep\": 0.05\n"
            "}");
}

// The rows sit on both sides of the points where the form changes. 0.00001 is still written as a
// decimal while 0.0000099 becomes 9.9e-6, and 9999999999999998.0 is still plain while 1e16 becomes
// 1e+16. Whole values in plain form gain ".0", which keeps them floating point when read again,
// and a positive exponent carries its plus sign.
TEST(SettingsWriter, StepNumberForms) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.05, "0.05"},
      {0.25, "0.25"},
      {-2.5, "-2.5"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.0000099, "9.9e-6"},
      {1e-6, "1e-6"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {-1.5e16, "-1.5e+16"},
      {123456.789, "123456.789"},
      {1.0 / 3, "0.3333333333333333"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(store_json::number(c.value), c.text);
    // Every form reads back to the very same value.
    auto back = read_app_settings_text(R"([true,"","",1,)" + store_json::number(c.value) + "]");
    // Has to be an assertion that stops the test, because the next lines read through `back`.
    ASSERT_TRUE(back) << c.text;
    // -0.0 compares equal to 0.0, so the comparison of values alone would miss a lost minus sign.
    EXPECT_EQ(std::signbit(back->wheel_zoom_step), std::signbit(c.value)) << c.text;
    // Exact equality is intended: the digits must be enough to restore the same double, as
    // 0.3333333333333333 does for 1.0 / 3.
    EXPECT_EQ(back->wheel_zoom_step, c.value) << c.text;
  }
}

TEST(SettingsWriter, TextEscapes) {
  EXPECT_EQ(store_json::quote("q\"b\\ \b\f\n\r\t\x01\x1f\x7f é/"),
            "\"q\\\"b\\\\ \\b\\f\\n\\r\\t\\u0001\\u001f\x7f é/\"");
}

using SettingsFile = pelura::testing::TempDataHome;

// Loading must have no side effect: the file first appears when something is saved.
TEST_F(SettingsFile, MissingFileGivesDefaultsAndCreatesNothing) {
  EXPECT_EQ(load_settings(), AppSettings{});
  EXPECT_FALSE(std::filesystem::exists(file("settings.json")));
}

// The first two texts hold four good values each and still yield none of them, because a partly
// readable record is not merged with the defaults.
TEST_F(SettingsFile, DamagedOrIncompleteFileGivesAllDefaults) {
  const char* texts[] = {
      R"({"recursiveSubdirectories":false,"theme":"dark","language":"fr","autoplayIntervalMs":1500})",
      R"([false,"dark","fr",1500])",
      "\xEF\xBB\xBF{}",
      "not json",
  };
  for (const char* text : texts) {
    write("settings.json", text);
    EXPECT_EQ(load_settings(), AppSettings{}) << text;
    EXPECT_EQ(read("settings.json"), text);  // left as it was
  }
}

TEST_F(SettingsFile, SaveThenLoadRoundTrips) {
  // The quote and the tab need escaping and 1e-6 is written with an exponent, so the round trip
  // covers the forms most easily damaged on the way.
  AppSettings s{false, "sepia\"\t", "", 7, 1e-6};
  ASSERT_TRUE(save_settings(s));
  EXPECT_EQ(load_settings(), s);
  // The file must hold exactly the serialized text, with nothing added around it. A missing file
  // would fail this comparison too, since read answers an optional.
  EXPECT_EQ(read("settings.json"),
            "{\n"
            "  \"recursiveSubdirectories\": false,\n"
            "  \"theme\": \"sepia\\\"\\t\",\n"
            "  \"language\": \"\",\n"
            "  \"autoplayIntervalMs\": 7,\n"
            "  \"wheelZoomStep\": 1e-6\n"
            "}");
}

TEST_F(SettingsFile, FailedWriteKeepsTheOldFile) {
  ASSERT_TRUE(save_settings(AppSettings{}));
  const auto before = read("settings.json");

  // Make every write past 64 bytes fail, as on a full disk.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the limit raises SIGXFSZ, whose default action ends the process. With the signal
  // ignored, the write fails with an error that save_settings can report.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. An unprivileged process could not raise the hard limit again
  // afterwards.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The theme's 60 bytes push the serialized record well past 64 bytes, so the failure comes while
  // the file is being written.
  auto failed = save_settings(AppSettings{true, std::string(60, 't'), "", 1, 1});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The limit and the handler belong to the whole process, so both are restored before the
  // assertions, which may leave the function early.
  std::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(failed);
  // 27 is EFBIG on Linux, the error a write gives when it meets the file size limit.
  EXPECT_EQ(failed.error(), "File too large (os error 27)");
  EXPECT_EQ(read("settings.json"), before);
  EXPECT_EQ(load_settings(), AppSettings{});
  // Exactly one entry may remain, settings.json itself. A temporary file abandoned by the failed
  // save would make it two.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(data)) ++count;
  EXPECT_EQ(count, 1u) << "no temporary file is left behind";
}

// The working directory is moved to an empty folder first, so a save that fell back to a relative
// path would leave a file there and be noticed.
TEST_F(SettingsFile, NoDataFolderFailsTheSaveAndWritesNowhere) {
  forget_data_folder();
  auto cwd = std::filesystem::current_path();
  std::filesystem::create_directories(root / "cwd");
  std::filesystem::current_path(root / "cwd");
  auto failed = save_settings(AppSettings{});
  auto loaded = load_settings();
  // Goes back before the checks, since the working directory is shared by the whole process.
  std::filesystem::current_path(cwd);
  EXPECT_EQ(failed.error(), std::string("找不到应用数据目录"));
  EXPECT_EQ(loaded, AppSettings{});
  EXPECT_TRUE(std::filesystem::is_empty(root / "cwd"));
}

TEST_F(SettingsFile, UnwritableFolderAnswersTheSystemText) {
  std::filesystem::create_directories(data.parent_path());
  // A plain file now occupies the data folder's own path, so nothing can be created beneath it.
  // The temporary stream closes at the end of the statement, which puts the file in place before
  // the save.
  std::ofstream(data) << "a file where the folder should be";
  auto failed = save_settings(AppSettings{});
  ASSERT_FALSE(failed);
  // Checks only that a system error number is given, not which one.
  EXPECT_NE(failed.error().find(" (os error "), std::string::npos) << failed.error();
}

// The byte FF can't occur in UTF-8. The save must be refused before the existing file is replaced,
// or the next load would find text it can't read.
TEST_F(SettingsFile, TextThatIsNotUtf8IsNeverWritten) {
  ASSERT_TRUE(save_settings(AppSettings{}));
  const auto before = read("settings.json");
  EXPECT_FALSE(save_settings(AppSettings{true, "\xFF", "", 1, 1}));
  EXPECT_EQ(read("settings.json"), before);
}

// The fixture is built anew for each test, so the events recorded in `app` come from that test's
// own calls.
struct SettingsCommands : pelura::testing::TempDataHome {
  FakeApp app;
  AppState state;
};

// Compares the dumped text and not parsed values, because the order of the keys is part of the
// answer.
TEST_F(SettingsCommands, GetSettingsAnswersTheDefaultsInOrder) {
  auto r = call(app, state, "get_settings", Json::object());
  ASSERT_FALSE(r.is_error()) << r.error_text();
  EXPECT_EQ(
      r.value().dump(),
      R"({"recursiveSubdirectories":true,"theme":"system","language":"","autoplayIntervalMs":2000,"wheelZoomStep":0.1})");
}

TEST_F(SettingsCommands, UpdateWritesTheFileAndGetReadsIt) {
  // Mixes both aliases, a theme no other test uses, a whole-number step and an unknown key. All
  // are accepted, but the file below holds only the five main names, with the step written as 1.0
  // and `extra` gone.
  Json settings = {{"recursive_subdirectories", false}, {"theme", "unheard-of"}, {"language", "de"},
                   {"autoplay_interval_ms", 3000},      {"wheelZoomStep", 1},    {"extra", {1, 2}}};
  auto r = call(app, state, "update_settings", {{"settings", settings}});
  ASSERT_FALSE(r.is_error()) << r.error_text();
  EXPECT_TRUE(r.value().is_null());
  EXPECT_EQ(read("settings.json"),
            "{\n  \"recursiveSubdirectories\": false,\n  \"theme\": \"unheard-of\",\n  \"language\": \"de\",\n"
            "  \"autoplayIntervalMs\": 3000,\n  \"wheelZoomStep\": 1.0\n}");
  EXPECT_EQ(call(app, state, "get_settings", Json::object()).value(),
            Json::parse(R"({"recursiveSubdirectories":false,"theme":"unheard-of","language":"de",)"
                        R"("autoplayIntervalMs":3000,"wheelZoomStep":1.0})"));
  EXPECT_TRUE(app.events().empty()) << "update_settings announces nothing";
}

TEST_F(SettingsCommands, RejectedArgumentsWriteAndSendNothing) {
  Json base = Json::parse(kValid);
  // Works on a copy, so the cases don't affect one another.
  auto without = [&](const char* key) {
    Json j = base;
    j.erase(key);
    return j;
  };
  // Replaces an existing key or adds a new one. Adding `autoplay_interval_ms` therefore leaves
  // `autoplayIntervalMs` in place, and the record is refused as a duplicate.
  auto with = [&](const char* key, Json value) {
    Json j = base;
    j[key] = std::move(value);
    return j;
  };
  struct Case {
    Json args;
    const char* detail;
  } cases[] = {
      {Json::object(), "command CMD missing required key settings"},
      {{{"settings", without("language")}}, "missing field `language`"},
      {{{"settings", with("autoplayIntervalMs", 1500.5)}}, "invalid type: floating point `1500.5`, expected u64"},
      {{{"settings", with("autoplay_interval_ms", 1500)}}, "duplicate field `autoplayIntervalMs`"},
      {{{"settings", Json::parse(R"([true,"","",1])")}},
       "invalid length 4, expected struct AppSettings with 5 elements"},
      {{{"settings", Json::parse(R"([true,"","",1,1,1])")}}, "invalid length 6, expected fewer elements in array"},
      {{{"settings", "dark"}}, "invalid type: string \"dark\", expected struct AppSettings"},
      {{{"settings", nullptr}}, "invalid type: null, expected struct AppSettings"},
  };
  // Both commands must refuse the same arguments with the same words, so the table runs once for
  // each.
  for (const char* command : {"update_settings", "emit_settings_changed"}) {
    for (const auto& c : cases) {
      std::string detail = c.detail;
      // Only the first row holds the CMD marker. For update_settings it becomes "command
      // update_settings missing required key settings".
      if (auto at = detail.find("CMD"); at != std::string::npos) detail.replace(at, 3, command);
      auto r = call(app, state, command, c.args);
      EXPECT_EQ(r.error_text(), "invalid args `settings` for command `" + std::string(command) + "`: " + detail);
    }
  }
  // Checked once after all the calls, so a single write or event from any of them would show.
  EXPECT_FALSE(std::filesystem::exists(file("settings.json")));
  EXPECT_TRUE(app.events().empty());
}

TEST_F(SettingsCommands, ArrayFormIsAccepted) {
  // The values are matched by position, in the same field order the writer uses.
  auto r = call(app, state, "update_settings", {{"settings", Json::parse(R"([false,"light","ja",10,0.5])")}});
  ASSERT_FALSE(r.is_error()) << r.error_text();
  EXPECT_EQ(load_settings(), (AppSettings{false, "light", "ja", 10, 0.5}));
}

// The payload is built from the parsed record, not passed on as received: the keys come out in
// field order under their main names, and `other` is dropped.
TEST_F(SettingsCommands, EmitSendsTheCompactRecordToEveryWindowOnly) {
  Json settings = {{"wheelZoomStep", 0.2}, {"autoplay_interval_ms", 900},      {"language", "ko"},
                   {"theme", "light"},     {"recursive_subdirectories", true}, {"other", "ignored"}};
  auto r = call(app, state, "emit_settings_changed", {{"settings", settings}});
  ASSERT_FALSE(r.is_error()) << r.error_text();
  auto events = app.events();
  // Stops the test unless there is exactly one event, since the lines below index into the list.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "");
  EXPECT_EQ(events[0].event, "settings-changed");
  EXPECT_EQ(
      events[0].payload.dump(),
      R"({"recursiveSubdirectories":true,"theme":"light","language":"ko","autoplayIntervalMs":900,"wheelZoomStep":0.2})");
  EXPECT_FALSE(std::filesystem::exists(file("settings.json"))) << "emitting neither reads nor writes the file";
}

// The arguments are valid here, so the error comes from the save itself and carries no "invalid
// args" prefix.
TEST_F(SettingsCommands, FailedSaveAnswersItsText) {
  forget_data_folder();
  auto r = call(app, state, "update_settings", {{"settings", Json::parse(kValid)}});
  EXPECT_EQ(r.error_text(), "找不到应用数据目录");
}

}  // namespace
