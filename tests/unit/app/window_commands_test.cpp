/*
 * Sends the window commands to a fake app and reads back the windows it recorded and the labels it
 * was asked to focus. Each command goes through call() with its arguments as JSON and an AppState
 * that lasts for the test. The settings window tests first write settings.json into a temporary
 * data home, because the title depends on the language stored there. The helpers for URI encoding,
 * titles and labels are also called directly.
 */
#include <gtest/gtest.h>

#include "platform/uri_component.h"
#include "stores/temp_data_home.h"
#include "support/fake_app.h"
#include "window/main_window.h"
#include "window/window_titles.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;

TEST(UriComponent, EncodesEverythingButTheUnreservedSet) {
  EXPECT_EQ(encode_uri_component("C:\\pics"), "C%3A%5Cpics");
  EXPECT_EQ(encode_uri_component("a b&c#d+e%f"), "a%20b%26c%23d%2Be%25f");
  EXPECT_EQ(encode_uri_component("-_.!~*'()azAZ09"), "-_.!~*'()azAZ09");
  // Encoding works on UTF-8 bytes, so the single letter é becomes the two escapes %C3 and %A9.
  EXPECT_EQ(encode_uri_component("é/"), "%C3%A9%2F");
  EXPECT_TRUE(is_uri_component("C%3A%5Cpics"));
  // A bare & would start a second query parameter, %G1 has a digit that is not hex, and abc%2 ends
  // inside an escape.
  EXPECT_FALSE(is_uri_component("a&openIsDir=true"));
  EXPECT_FALSE(is_uri_component("%G1"));
  EXPECT_FALSE(is_uri_component("abc%2"));
}

TEST(WindowCommands, OpenMainWindowBuildsViewerWindow) {
  FakeApp app;
  AppState state;
  ASSERT_TRUE(
      call(app, state, "open_main_window", {{"openPath", "C%3A%5Cpics"}, {"isDirectory", true}}).value().is_null());
  ASSERT_TRUE(call(app, state, "open_main_window", {{"openPath", nullptr}}).value().is_null());
  // The first path was already encoded and passes unchanged, while this raw one is encoded, which
  // keeps its & and = inside openPath. A missing isDirectory reads as false.
  ASSERT_TRUE(call(app, state, "open_main_window", {{"openPath", "/a b&x=1"}}).value().is_null());
  ASSERT_EQ(app.windows.size(), 3u);
  EXPECT_EQ(app.windows[0].url, "index.html?openPath=C%3A%5Cpics&openIsDir=true");
  EXPECT_EQ(app.windows[1].url, "index.html");
  EXPECT_EQ(app.windows[2].url, "index.html?openPath=%2Fa%20b%26x%3D1&openIsDir=false");
  for (auto& w : app.windows) {
    EXPECT_EQ(w.label.rfind("main-", 0), 0u);
    EXPECT_EQ(w.title, "Pelura");
    EXPECT_EQ(w.width, 1200);
    EXPECT_EQ(w.height, 700);
    EXPECT_FALSE(w.decorated);
  }
  // Same millisecond: labels still differ.
  EXPECT_NE(app.windows[0].label, app.windows[1].label);
  EXPECT_NE(app.windows[1].label, app.windows[2].label);
  EXPECT_EQ(app.focused.size(), 3u);
}

class SettingsWindowTest : public pelura::testing::TempDataHome {
 protected:
  void store_language(const std::string& language) {
    // The language is pasted in without JSON escaping, so pass plain codes without quotes or
    // backslashes.
    write("settings.json", R"({"recursiveSubdirectories": true, "theme": "system", "language": ")" + language +
                               R"(", "autoplayIntervalMs": 2000, "wheelZoomStep": 0.1})");
  }
};

TEST_F(SettingsWindowTest, OpensOnceThenFocuses) {
  store_language("zh-CN");
  FakeApp app;
  AppState state;
  call(app, state, "open_settings_window", Json::object());
  call(app, state, "open_settings_window", Json::object());
  ASSERT_EQ(app.windows.size(), 1u);
  EXPECT_EQ(app.windows[0].label, "settings");
  EXPECT_EQ(app.windows[0].url, "index.html?settings=1");
  EXPECT_EQ(app.windows[0].title, "设置");
  EXPECT_EQ(app.windows[0].width, 520);
  EXPECT_EQ(app.windows[0].height, 470);
  // One entry for two calls: only the second call, which finds the window open, records a focus.
  EXPECT_EQ(app.focused, std::vector<std::string>{"settings"});
}

TEST_F(SettingsWindowTest, IsTitledInTheStoredLanguage) {
  const std::pair<std::string, std::string> cases[] = {
      {"en", "Settings"},
      {"de", "Einstellungen"},
      {"ru", "Настройки"},
      {"zh-TW", "設定"},
      // A code outside the nine reads English, as the page does.
      {"xx", "Settings"},
  };
  for (const auto& [language, title] : cases) {
    store_language(language);
    // A fresh app for each language, since an open settings window would be focused instead of
    // built with the new title.
    FakeApp app;
    AppState state;
    call(app, state, "open_settings_window", Json::object());
    ASSERT_EQ(app.windows.size(), 1u);
    EXPECT_EQ(app.windows[0].title, title) << language;
  }
}

TEST(WindowTitles, InterfaceLanguageFollowsThePagesRules) {
  EXPECT_EQ(interface_language("fr", std::string("de-DE")), "fr");
  EXPECT_EQ(interface_language("", std::string("zh-Hant-HK")), "zh-TW");
  // Without the script part Hant, zh-HK falls back to English instead of zh-TW.
  EXPECT_EQ(interface_language("", std::string("zh-HK")), "en");
  EXPECT_EQ(interface_language("", std::string("zh-Hans-SG")), "zh-CN");
  EXPECT_EQ(interface_language("", std::string("ko-KR")), "ko");
  EXPECT_EQ(interface_language("", std::string("pt-BR")), "en");
  EXPECT_EQ(interface_language("", std::nullopt), "en");
  EXPECT_STREQ(settings_window_title("ja"), "設定");
  EXPECT_STREQ(settings_window_title(""), "Settings");
}

TEST(WindowCommands, NextMainLabelSkipsTakenNumbers) {
  auto taken = [](const std::string& l) { return l == "main-5" || l == "main-6"; };
  // Counting starts at 5, passes the taken 5 and 6, and stops at 7.
  EXPECT_EQ(next_main_label(5, taken), "main-7");
  EXPECT_TRUE(is_viewer_label("main"));
  EXPECT_TRUE(is_viewer_label("mainly"));
  EXPECT_FALSE(is_viewer_label("settings"));
}
