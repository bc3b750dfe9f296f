/*
 * Runs the clipboard and opener commands by name against fakes that record what reaches them. The
 * fixture installs the fakes before each test and removes them afterwards, while each test sets a
 * failure or reads the records through its own pointers. A separate test covers which addresses
 * may be opened.
 */
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/opener.h"
#include "support/fake_app.h"

using namespace pelura;
using pelura::testing::call;
using pelura::testing::FakeApp;

namespace {

// While failure is set, it is returned and nothing is recorded, so the lists hold successful
// copies only.
struct FakeClipboard : Clipboard {
  std::optional<std::string> failure;
  std::vector<FileClipboardForms> files;
  std::vector<std::string> texts;
  std::optional<std::string> set_file(const FileClipboardForms& f) override {
    if (!failure) files.push_back(f);
    return failure;
  }
  std::optional<std::string> set_text(const std::string& t) override {
    if (!failure) texts.push_back(t);
    return failure;
  }
};

// Unlike the clipboard fake, this one records a path even when it fails. Addresses and paths share
// one list, and reveal calls back before it returns.
struct FakeOpener : Opener {
  std::optional<std::string> failure;
  std::vector<std::string> opened;
  std::optional<std::string> open_url(const std::string& u) override { return open_path(u); }
  std::optional<std::string> open_path(const std::string& p) override {
    opened.push_back(p);
    return failure;
  }
  void reveal(const std::string&, std::function<void(std::optional<std::string>)> done) override { done(failure); }
};

struct ShellCommandsTest : ::testing::Test {
  FakeApp app;
  AppState state;
  std::shared_ptr<FakeClipboard> board = std::make_shared<FakeClipboard>();
  std::shared_ptr<FakeOpener> shell = std::make_shared<FakeOpener>();
  void SetUp() override {
    install_clipboard(board);
    install_opener(shell);
  }
  // The installed objects outlive a test unless they are replaced, so the fakes must be taken out
  // here.
  void TearDown() override {
    install_clipboard(nullptr);
    install_opener(nullptr);
  }
  CommandResult run(const std::string& name, const Json& args) { return call(app, state, name, args); }
};

TEST_F(ShellCommandsTest, CopiesReachTheClipboard) {
  EXPECT_TRUE(run("copy_file_to_clipboard", {{"path", "/p/it's ‘q’.jpg"}}).value().is_null());
  EXPECT_TRUE(run("copy_path_to_clipboard", {{"path", "/p/it's ‘q’.jpg"}}).value().is_null());
  ASSERT_EQ(board->files.size(), 1u);
  // The URI form escapes each UTF-8 byte, so the opening quote becomes %E2%80%98, and ends its
  // line with CR LF. The text copy below keeps the path as typed.
  EXPECT_EQ(board->files[0].uri_list, "file:///p/it%27s%20%E2%80%98q%E2%80%99.jpg\r\n");
  EXPECT_EQ(board->texts, std::vector<std::string>{"/p/it's ‘q’.jpg"});
}

TEST_F(ShellCommandsTest, FailuresAreErrorsWithTheirReason) {
  board->failure = "no display is open";
  shell->failure = "No application is registered as handling this file";
  EXPECT_EQ(run("copy_file_to_clipboard", {{"path", "/a"}}).error_text(), "执行命令失败: no display is open");
  EXPECT_EQ(run("copy_path_to_clipboard", {{"path", "/a"}}).error_text(), "执行命令失败: no display is open");
  EXPECT_EQ(run("open_in_default_app", {{"path", "/a.xyz"}}).error_text(),
            "操作失败: No application is registered as handling this file");
  // With no clipboard installed, the command must still answer with an error.
  install_clipboard(nullptr);
  EXPECT_TRUE(run("copy_path_to_clipboard", {{"path", "/a"}}).is_error());
}

TEST_F(ShellCommandsTest, OpenInDefaultAppHandsThePathOver) {
  EXPECT_TRUE(run("open_in_default_app", {{"path", "/pics/a b.png"}}).value().is_null());
  EXPECT_EQ(shell->opened, std::vector<std::string>{"/pics/a b.png"});
}

TEST_F(ShellCommandsTest, OpenWithIsUnsupportedAfterArgumentChecks) {
  EXPECT_EQ(run("get_apps_for_file", {{"path", "/a.jpg"}}).error_text(), "当前系统不支持该功能");
  EXPECT_EQ(run("open_with_app", {{"path", "/a.jpg"}, {"bundleId", "x"}}).error_text(), "当前系统不支持该功能");
  // A missing argument is named in the error even though the command is unsupported, which shows
  // that the arguments are checked first.
  std::string missing = run("open_with_app", {{"path", "/a.jpg"}}).error_text();
  EXPECT_NE(missing.find("bundleId"), std::string::npos) << missing;
  EXPECT_NE(run("copy_file_to_clipboard", {{"path", 5}}).error_text().find("invalid args `path`"), std::string::npos);
}

// The scheme matches in any case but must be complete: "https:/x" lacks a slash, "httpsx:" is
// another scheme, and a leading space is not trimmed.
TEST(Opener, OnlyMailTelAndWebAddressesAreOpenable) {
  struct Case {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://example.com/feedback", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"mailto:someone@example.com", true},
      {"tel:+123", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/x", false},
      {"https:/x", false},
      {"", false},
      {" https://x", false},
      {"httpsx://y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_openable_url(c.url), c.ok) << c.url;
}

}  // namespace
