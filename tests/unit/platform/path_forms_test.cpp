/*
 * Tables for normalize_path and parent_path; the expected results follow from the spelling alone,
 * as none of these paths is created.
 */
#include <gtest/gtest.h>

#include "platform/path_forms.h"

using namespace pelura;

TEST(PathForms, NormalizeMakesSpellingsOfOnePathEqual) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"/a/b/c.jpg", "/a/b/c.jpg"},
      {"/a//b/./c.jpg", "/a/b/c.jpg"},
      {"/a/x/../b/c.jpg", "/a/b/c.jpg"},
      {"/a/b/", "/a/b"},
      {"/", "/"},
      {"a/./b", "a/b"},
      {"", "."},
      {"/../a", "/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_path(c.in), c.out) << c.in;
}

// A trailing slash adds no component, so /a/b/ gives /a. A bare name gives ".", while the root and
// the empty path have no parent.
TEST(PathForms, ParentIsTheFolderOfTheLastComponent) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b/c.jpg", "/a/b"}, {"/a/b/", "/a"},  {"/a", "/"},         {"/a//b", "/a"},
      {"b.jpg", "."},         {"x/y.png", "x"}, {"/", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parent_path(c.in), c.out) << c.in;
}
