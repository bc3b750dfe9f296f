/*
 * Checks that odd text and extreme nesting cross the bridge as ordinary answers instead of
 * bringing the host down. The first tests call the text helpers directly: bytes that are not UTF-8
 * are replaced, and argument text is measured for depth and parsed. The dispatcher tests skip the
 * parser and hand over a finished Json tree, so the depth limit for reading a record is exercised
 * on its own. There the tree must be moved all the way, from building it to the command that reads
 * it.
 */
#include <gtest/gtest.h>

#include "shell/bridge_text.h"
#include "support/fake_app.h"

using namespace pelura;
using namespace pelura::shell;
using pelura::testing::call;
using pelura::testing::FakeApp;

namespace {

// An ICC profile description as Mac editors write it: MacRoman, not UTF-8.
const std::string kMacRomanName =
    "Profil RVB lin\x8E"
    "aire";

TEST(BridgeText, AnswersWithInvalidUtf8AreRepairedNotThrown) {
  Json record = {{"colorProfile", kMacRomanName}, {"size", 1}};
  EXPECT_THROW((void)record.dump(), Json::type_error);  // what used to abort the process
  EXPECT_EQ(json_text(record),
            "{\"colorProfile\":\"Profil RVB lin\xEF\xBF\xBD"
            "aire\",\"size\":1}");
  // 0xC3 opens a two-byte sequence that `(` cannot continue. Only the stray byte is replaced by
  // U+FFFD, and the bracket after it is kept.
  EXPECT_EQ(error_text("bad \xC3(name"), "bad \xEF\xBF\xBD(name");
  EXPECT_EQ(error_text("无法创建缩略图"), "无法创建缩略图");
}

// Braces and brackets both count, and the text need not be balanced: 100000 opening braces are too
// deep although none is closed. An escaped quote does not end a string, so the brackets after `\"`
// stay uncounted.
TEST(BridgeText, NestingIsMeasuredOutsideStrings) {
  // `deep(3)` is `[[[]]]`, so n is the exact nesting depth and 127 and 128 sit on either side of
  // the limit.
  auto deep = [](int n) { return std::string(n, '[') + std::string(n, ']'); };
  struct Case {
    std::string text;
    bool too_deep;
  } cases[] = {
      {deep(127), false},
      {deep(128), true},
      {R"({"a":"[[[[[[[[[[[[[[[[[[[[","b":{}})", false},
      {R"({"a":"\"[[[[","b":[[]]})", false},
      {"[]" + deep(127), false},  // siblings don't add up
      {std::string(100000, '{'), true},
  };
  for (const auto& c : cases) EXPECT_EQ(nesting_exceeds(c.text, 127), c.too_deep) << c.text.substr(0, 40);
}

TEST(BridgeText, ArgumentBodies) {
  std::string error;
  // An empty body means a command without arguments and reads as an empty object, not as a syntax
  // error.
  EXPECT_EQ(parse_arguments("", error), Json::object());
  EXPECT_EQ(parse_arguments(R"({"path":"/a"})", error), (Json{{"path", "/a"}}));
  EXPECT_FALSE(parse_arguments("{", error));
  EXPECT_EQ(error, "the command's arguments are not JSON");
  // Balanced and valid as JSON, but 100001 levels deep, so it gets the depth error and not the
  // "not JSON" one.
  std::string hostile = R"({"settings":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_FALSE(parse_arguments(hostile, error));
  EXPECT_EQ(error, "recursion limit exceeded");
}

// The request is built in place: copying a tree this deep would itself
// exhaust the stack, and nothing on the way to the reader copies it.
CommandResult dispatch_moved(FakeApp& app, AppState& state, const char* name, Json args) {
  InlineExecutor executor;
  Dispatcher dispatcher(app, state, executor);
  std::optional<CommandResult> answer;
  CommandRequest request{name, std::move(args), "main", [&](CommandResult r) { answer = std::move(r); }};
  EXPECT_TRUE(dispatcher.dispatch_command(request));
  return std::move(*answer);
}

// Builds from the inside out in a loop, moving each level into the next, so neither recursion nor
// copying limits the depth. Depth 1 is `[]` and depth 3 is `[[[]]]`.
Json nested_arrays(int depth) {
  Json v = Json::array();
  for (int i = 1; i < depth; ++i) {
    Json outer = Json::array();
    outer.push_back(std::move(v));
    v = std::move(outer);
  }
  return v;
}

TEST(DispatcherDepth, DeepRecordArgumentIsRefusedAndTheHostKeepsAnswering) {
  FakeApp app;
  AppState state;
  Json args = Json::object();
  args["settings"] = nested_arrays(100000);
  auto r = dispatch_moved(app, state, "update_settings", std::move(args));
  EXPECT_EQ(r.error_text(), "invalid args `settings` for command `update_settings`: recursion limit exceeded");
  // A second command on the same app and state shows that the refusal left both usable.
  EXPECT_FALSE(call(app, state, "app_metadata", Json::object()).is_error());

  // 127 levels, the record's own first, are still read (and refused for their shape).
  Json at_limit = Json::object();
  at_limit["settings"] = nested_arrays(127);
  auto shaped = dispatch_moved(app, state, "update_settings", std::move(at_limit));
  EXPECT_EQ(shaped.error_text().find("recursion"), std::string::npos) << shaped.error_text();
  Json over = Json::object();
  over["settings"] = nested_arrays(128);
  EXPECT_NE(dispatch_moved(app, state, "update_settings", std::move(over)).error_text().find("recursion"),
            std::string::npos);
}

}  // namespace
