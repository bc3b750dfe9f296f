// The bridge's request rules alone: no display, no web engine.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/bridge_rules.h"

using namespace pelura::shell;

TEST(BridgeRules, OriginResourceNeedsOurHostAndAPath) {
  struct Case {
    const char* uri;
    bool ours;
  } cases[] = {
      {"pelura://localhost/", true},
      {"pelura://localhost/index.html?settings=1", true},
      {"pelura://localhost/__ipc/read_dir", true},
      {"pelura://localhost", false},
      {"pelura://localhostevil/index.html", false},
      {"pelura://localhost.evil/", false},
      {"pelura://other/", false},
      {"PELURA://localhost/", false},
      {"https://localhost/", false},
      {"file:///index.html", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_origin_resource(c.uri), c.ours) << c.uri;
}

// The origin is judged from the URI and comes first: `/__ipc/read_dir` on the host `evil` is
// UnknownOrigin, not a command. After that the path decides. It must begin with `/__ipc/`, slash
// included, so `/__ipc` and `/assets/__ipc/x` are assets, while `/__ipc/` with an empty name still
// counts as a command.
TEST(BridgeRules, SchemeRequestsSplitIntoCommandsAndAssets) {
  struct Case {
    const char* uri;
    const char* path;
    SchemeTarget target;
  } cases[] = {
      {"pelura://localhost/__ipc/read_dir", "/__ipc/read_dir", SchemeTarget::Command},
      {"pelura://localhost/__ipc/", "/__ipc/", SchemeTarget::Command},
      {"pelura://localhost/index.html", "/index.html", SchemeTarget::Asset},
      {"pelura://localhost/__ipc", "/__ipc", SchemeTarget::Asset},
      {"pelura://localhost/assets/__ipc/x", "/assets/__ipc/x", SchemeTarget::Asset},
      {"pelura://localhost/", "/", SchemeTarget::Asset},
      {"pelura://evil/__ipc/read_dir", "/__ipc/read_dir", SchemeTarget::UnknownOrigin},
      {"pelura://localhost", "", SchemeTarget::UnknownOrigin},
  };
  for (const auto& c : cases) EXPECT_EQ(scheme_target(c.uri, c.path), c.target) << c.uri;
}

// The name is what follows `/__ipc/`, percent-decoded, so `plugin%3Awindow%7Cminimize` becomes
// `plugin:window|minimize`. A cut-off escape (`%4`), one that is not hexadecimal (`%zz`) and an
// encoded zero byte (`%00`) are each malformed. Labels are matched as `main`, `main-17` or
// `settings`; `mainx` is not granted by its beginning.
TEST(BridgeRules, CommandCallsFromGrantedPagesOnly) {
  // This page is accepted, so a row that uses it and is still refused fails for its label, method
  // or path.
  const char* page = "pelura://localhost/index.html";
  const std::string refused = "this page may not call the host";
  const std::string not_post = "commands are called with POST";
  const std::string malformed = "malformed command name";
  struct Case {
    CommandCall call;
    // Empty for each refused call, but also for the accepted path `/__ipc/`. A caller therefore
    // has to look at `refusal`, not at an empty command, to learn whether the call may go on.
    std::string command;
    std::optional<std::string> refusal;
  } cases[] = {
      {{"main", page, "POST", "/__ipc/read_dir"}, "read_dir", std::nullopt},
      {{"main-17", page, "POST", "/__ipc/plugin%3Awindow%7Cminimize"}, "plugin:window|minimize", std::nullopt},
      {{"settings", "pelura://localhost/index.html?settings=1", "POST", "/__ipc/get_settings"},
       "get_settings",
       std::nullopt},
      {{"main", page, "POST", "/__ipc/a%2Fb%C3%A9"}, "a/b\xc3\xa9", std::nullopt},
      {{"main", page, "POST", "/__ipc/"}, "", std::nullopt},
      // The caller first, then the method, then the name.
      {{"", page, "POST", "/__ipc/read_dir"}, "", refused},
      {{"mainx", page, "POST", "/__ipc/read_dir"}, "", refused},
      {{"other", page, "POST", "/__ipc/read_dir"}, "", refused},
      {{"main", "", "POST", "/__ipc/read_dir"}, "", refused},
      {{"main", "https://example.org/", "POST", "/__ipc/read_dir"}, "", refused},
      {{"main", "pelura://localhostevil/", "POST", "/__ipc/read_dir"}, "", refused},
      {{"main", "pelura://localhost", "POST", "/__ipc/read_dir"}, "", refused},
      {{"mainx", page, "GET", "/__ipc/a%zz"}, "", refused},
      {{"main", page, "GET", "/__ipc/read_dir"}, "", not_post},
      {{"main", page, "post", "/__ipc/read_dir"}, "", not_post},
      {{"main", page, "", "/__ipc/read_dir"}, "", not_post},
      {{"main", page, "GET", "/__ipc/a%zz"}, "", not_post},
      {{"main", page, "POST", "/__ipc/a%zz"}, "", malformed},
      {{"main", page, "POST", "/__ipc/a%4"}, "", malformed},
      {{"main", page, "POST", "/__ipc/a%00b"}, "", malformed},
      {{"main", page, "POST", "/index.html"}, "", malformed},
  };
  for (const auto& c : cases) {
    // Rows with several faults pin the order of the checks: `mainx` with GET and `a%zz` is told
    // about the page, and `main` with the same method and path is told about POST.
    CheckedCall checked = check_command_call(c.call);
    EXPECT_EQ(checked.refusal, c.refusal) << c.call.window_label << " " << c.call.page_uri << " " << c.call.path;
    EXPECT_EQ(checked.command, c.command) << c.call.path;
  }
}

// The form of the label is checked before its use, so `bad label` gets the "invalid" text even
// when it is also taken. An empty label is invalid, and the message then quotes nothing between
// the backticks.
TEST(BridgeRules, NewWindowLabelMustBeValidAndFree) {
  struct Case {
    const char* label;
    bool taken;
    std::optional<std::string> refusal;
  } cases[] = {
      {"main-3", false, std::nullopt},
      {"settings", false, std::nullopt},
      {"main-3", true, "a window with label `main-3` already exists"},
      {"bad label", false, "invalid window label `bad label`"},
      {"bad label", true, "invalid window label `bad label`"},
      {"", false, "invalid window label ``"},
  };
  for (const auto& c : cases) EXPECT_EQ(window_label_refusal(c.label, c.taken), c.refusal) << c.label;
}
