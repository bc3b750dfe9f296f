#include <gtest/gtest.h>

#include <string>

#include "window/window_labels.h"

using namespace pelura;

// One row a label: may a window carry it, may its page call the host, is it a
// viewer window. Labels are made by the host, so some rows (granted but not
// valid) name windows that can never exist; they pin the rules as written.
TEST(WindowLabels, RulesAcceptAndRefuse) {
  struct Case {
    std::string label;
    bool valid;
    bool granted;
    bool viewer;
  } cases[] = {
      {"main", true, true, true},
      {"main-12", true, true, true},
      {"main-1700000000000", true, true, true},
      {"main-", true, true, true},
      {"settings", true, true, false},
      {"mainx", true, false, true},
      {"mainly", true, false, true},
      {"main_1", true, false, true},
      {"Main", true, false, false},
      {"Settings", true, false, false},
      {"settings-2", true, false, false},
      {"other", true, false, false},
      {"x-main", true, false, false},
      {"", false, false, false},
      {"main\"); alert(1); //", false, false, true},
      {"main-a b", false, true, true},
      {"main-1.5", false, true, true},
      {"main-\xc3\xa9", false, true, true},
      {"../main", false, false, false},
      {std::string(64, 'a'), true, false, false},
      {std::string(65, 'a'), false, false, false},
      {"main-" + std::string(59, '9'), true, true, true},
      {"main-" + std::string(60, '9'), false, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_label(c.label), c.valid) << c.label;
    EXPECT_EQ(is_granted_label(c.label), c.granted) << c.label;
    EXPECT_EQ(is_viewer_label(c.label), c.viewer) << c.label;
  }
}
