// Where bridge requests go and how often they are answered: no display, no
// web engine.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/bridge_router.h"

using namespace pelura;
using namespace pelura::shell;

namespace {

// A router with one plugin and a host handler that knows `read_dir` and
// `plugin:window|close`; it records who was asked.
struct RoutedCall {
  std::vector<std::string> asked;
  std::vector<CommandResult> answers;
};

// The plugin and host lambdas hold a reference to `log`, so the caller's RoutedCall must outlive
// the returned router. With `with_handler` false the router knows nothing but the one plugin
// command.
BridgeRouter test_router(RoutedCall& log, bool with_handler = true) {
  BridgeRouter router;
  router.register_plugin("plugin:window|minimize", [&log](CommandRequest& r) {
    log.asked.push_back("plugin");
    r.respond(CommandResult::json("minimized"));
  });
  if (with_handler)
    router.set_command_handler([&log](CommandRequest& r) {
      log.asked.push_back("host");
      // The host would answer `plugin:window|close` with success if it were asked, so the error
      // the table expects for that name can come only from the router holding the request back.
      static const std::set<std::string> known = {"read_dir", "plugin:window|close"};
      // Returning false without responding leaves the request open, and the router then has to
      // supply the "not found" error. The visit is already in `asked` at this point, so a refused
      // command still shows that the host was consulted.
      if (!known.count(r.command)) return false;
      r.respond(CommandResult::json(r.command));
      return true;
    });
  return router;
}

// Sends one command through a fresh router and hands back its answer. The count is checked here,
// so each test that routes a command also checks that it was answered exactly once; the "no
// answer" fallback keeps front() from being called on an empty vector.
CommandResult route(const std::string& command, bool with_handler = true, std::vector<std::string>* asked = nullptr) {
  RoutedCall log;
  BridgeRouter router = test_router(log, with_handler);
  CommandRequest request{command, Json::object(), "main", [&log](CommandResult r) { log.answers.push_back(r); }};
  router.route(request);
  EXPECT_EQ(log.answers.size(), 1u) << command;
  if (asked) *asked = log.asked;
  return log.answers.empty() ? CommandResult::error("no answer") : log.answers.front();
}

}  // namespace

// The prefix is matched with its colon and by exact case: `plugin:` stays on the plugin side even
// with no name after it, while `plugin` and `Plugin:window|minimize` go to the host like ordinary
// commands.
TEST(BridgeRouter, PluginsAndHostCommandsEachGoTheirOwnWay) {
  struct Case {
    std::string command;
    std::vector<std::string> asked;
    std::optional<std::string> error;  // none: answered by whoever was asked
  } cases[] = {
      {"plugin:window|minimize", {"plugin"}, std::nullopt},
      {"read_dir", {"host"}, std::nullopt},
      // A plugin command the shell lacks never reaches the host.
      {"plugin:window|close", {}, "Command plugin:window|close not found"},
      {"plugin:", {}, "Command plugin: not found"},
      {"Plugin:window|minimize", {"host"}, "Command Plugin:window|minimize not found"},
      {"plugin", {"host"}, "Command plugin not found"},
      {"unknown", {"host"}, "Command unknown not found"},
      {"", {"host"}, "Command  not found"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked;
    CommandResult answer = route(c.command, true, &asked);
    EXPECT_EQ(asked, c.asked) << c.command;
    if (c.error) {
      EXPECT_EQ(answer.error_text(), *c.error) << c.command;
    } else {
      EXPECT_FALSE(answer.is_error()) << c.command;
    }
  }
}

TEST(BridgeRouter, WithoutHandlerOnlyPluginsAnswer) {
  EXPECT_EQ(route("read_dir", false).error_text(), "Command read_dir not found");
  EXPECT_EQ(route("plugin:window|minimize", false).value(), "minimized");
}

TEST(AnswerOnce, FirstAnswerPassesLaterOnesAreDropped) {
  std::vector<CommandResult> sent;
  {
    // The inner scope destroys `once` before the count is checked, so a second answer sent by the
    // destructor would be seen too.
    AnswerOnce once([&](const CommandResult& r) { sent.push_back(r); });
    EXPECT_TRUE(once.answer(CommandResult::json(1)));
    EXPECT_FALSE(once.answer(CommandResult::json(2)));
    EXPECT_FALSE(once.answer(CommandResult::error("late")));
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].value(), 1);
}

TEST(AnswerOnce, DroppedUnansweredStillAnswersWithAnError) {
  std::vector<CommandResult> sent;
  {
    // Nothing calls answer(), so the one entry in `sent` can come only from the destructor at the
    // end of this scope.
    AnswerOnce once([&](const CommandResult& r) { sent.push_back(r); });
  }
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].error_text(), kNoAnswerText);
}

// A std::exception answers with its what() text, and a thrown value of another type, such as 42,
// with a fixed text. An exception thrown after an answer changes nothing: the page gets "done",
// and "after" is dropped because the first answer stands.
TEST(AnswerOnce, WhatAHandlerThrowsBecomesTheAnswer) {
  struct Case {
    std::function<void(AnswerOnce&)> body;
    CommandResult expected;
  } cases[] = {
      {[](AnswerOnce&) { throw std::runtime_error("boom"); }, CommandResult::error("boom")},
      {[](AnswerOnce&) { throw 42; }, CommandResult::error(kUnexpectedFailureText)},
      {[](AnswerOnce& a) {
         a.answer(CommandResult::json("done"));
         throw std::runtime_error("after");
       },
       CommandResult::json("done")},
      {[](AnswerOnce& a) { a.answer(CommandResult::json("fine")); }, CommandResult::json("fine")},
      {[](AnswerOnce&) {}, CommandResult::error(kNoAnswerText)},
  };
  for (const auto& c : cases) {
    std::vector<CommandResult> sent;
    {
      AnswerOnce once([&](const CommandResult& r) { sent.push_back(r); });
      // The exception must not leave this call, or the test itself would fail; a body that neither
      // throws nor answers is left to the destructor of `once`.
      answer_exceptions([&] { c.body(once); }, once);
    }
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind(), c.expected.kind());
    EXPECT_EQ(sent[0].value(), c.expected.value());
    EXPECT_EQ(sent[0].error_text(), c.expected.error_text());
  }
}
