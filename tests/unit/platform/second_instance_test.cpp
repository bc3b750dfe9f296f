/*
 * Drives handle_second_instance with the arguments and working folder of a later launch, using
 * FakeApp to record windows, events and focus. When a viewer window is open, the path reaches it
 * as an app-open-path event; otherwise a new window opens with the path in its URL and takes the
 * focus.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/second_instance.h"
#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::FakeApp;
namespace fs = std::filesystem;

namespace {

struct SecondInstanceTest : ::testing::Test {
  FakeApp app;
  AppState state;
  // The process id keeps test runs going on at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("pelura-second-" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir / "sub dir"); }
  void TearDown() override { fs::remove_all(dir); }
  void open(const std::string& label) { app.windows.push_back(WindowOptions{label, "index.html", "Pelura"}); }
};

TEST_F(SecondInstanceTest, NoPathDoesNothing) {
  open("main");
  handle_second_instance(app, state, {"/usr/bin/pelura"}, dir.string());
  handle_second_instance(app, state, {}, dir.string());
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(app.focused.empty());
  EXPECT_EQ(app.windows.size(), 1u);
}

TEST_F(SecondInstanceTest, OpenViewerGetsThePathWithoutFocus) {
  open("settings");
  open("main-5");
  // The settings window comes first in the list but is passed over, and only the first argument
  // after the program name is used.
  handle_second_instance(app, state, {"pelura", (dir / "sub dir").string(), "/ignored"}, "/");
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].target, "main-5");
  EXPECT_EQ(events[0].event, "app-open-path");
  EXPECT_EQ(events[0].payload.dump(), Json({{"path", (dir / "sub dir").string()}, {"isDirectory", true}}).dump());
  EXPECT_TRUE(app.focused.empty());
  EXPECT_EQ(app.windows.size(), 2u);
}

TEST_F(SecondInstanceTest, RelativePathIsTakenAgainstTheLaterProcessFolder) {
  open("main");
  handle_second_instance(app, state, {"pelura", "sub dir"}, dir.string());
  auto events = app.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload["path"], (dir / "sub dir").string());
  EXPECT_EQ(events[0].payload["isDirectory"], true);
}

TEST_F(SecondInstanceTest, WithoutViewerANewOneOpensOnTheExactPath) {
  open("settings");
  handle_second_instance(app, state, {"pelura", "/pics/a&b#c+d%e.jpg"}, "/");
  EXPECT_TRUE(app.events().empty());
  ASSERT_EQ(app.windows.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(app.windows[1].label.rfind("main-", 0), 0u);
  // Left raw, & would start another parameter and # would end the query, so the path would arrive
  // cut or changed.
  EXPECT_EQ(app.windows[1].url, "index.html?openPath=%2Fpics%2Fa%26b%23c%2Bd%25e.jpg&openIsDir=false");
  EXPECT_EQ(app.focused, std::vector<std::string>{app.windows[1].label});
}

}  // namespace
