/*
 * Checks that the error kinds known to the program agree with config/errors.json, and that a
 * Failure made from an error number carries the matching text, kind and number. Both tests read
 * the JSON through shared_list and translate its kind names with kKindNames, so a kind added to
 * the JSON needs an entry in that map too.
 */
#include "platform/os_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "core/json.h"

using namespace pelura;

namespace {

const std::map<std::string, ErrorKind> kKindNames = {
    {"not_found", ErrorKind::not_found},
    {"permission_denied", ErrorKind::permission_denied},
};

// config/errors.json: the error numbers of each kind, as the page reads them.
Json shared_list() {
  std::ifstream in(std::string(PELURA_SOURCE_DIR) + "/config/errors.json");
  return Json::parse(in);
}

// Puts the number in place of {n}. A mark without that placeholder makes find return npos, and
// replace then throws std::out_of_range.
std::string mark_of(const Json& list, int n) {
  std::string mark = list.at("osErrorMark").get<std::string>();
  return mark.replace(mark.find("{n}"), 3, std::to_string(n));
}

}  // namespace

TEST(OsErrorKinds, AgreeWithTheListThePageReads) {
  const Json list = shared_list();
  std::map<ErrorKind, std::set<int>> listed;
  for (const Json& entry : list.at("kinds")) {
    const std::string name = entry.at("kind").get<std::string>();
    ASSERT_TRUE(kKindNames.count(name)) << name;
    listed[kKindNames.at(name)] = entry.at("osErrors").get<std::set<int>>();
  }
  // Sets grouped by kind make order and repeats irrelevant, while a number present on one side
  // only still fails the comparison.
  std::map<ErrorKind, std::set<int>> host;
  for (const OsErrorKind& entry : os_error_kinds()) host[entry.kind].insert(entry.error_number);
  EXPECT_EQ(host, listed);
}

TEST(OsErrorKinds, TheFailureCarriesKindNumberAndTheMarkThePageLooksFor) {
  const Json list = shared_list();
  for (const Json& entry : list.at("kinds"))
    for (int n : entry.at("osErrors").get<std::set<int>>()) {
      Failure failure = os_failure(n);
      EXPECT_NE(failure.text.find(mark_of(list, n)), std::string::npos) << failure.text;
      EXPECT_EQ(failure.kind, kKindNames.at(entry.at("kind").get<std::string>())) << n;
      EXPECT_EQ(failure.os_error, n);
    }
  // EIO is in neither listed kind, so it shows the fallback to other.
  Failure io = os_failure(EIO);
  EXPECT_EQ(io.text, "Input/output error (os error 5)");
  EXPECT_EQ(io.kind, ErrorKind::other);
  EXPECT_EQ(io.os_error, EIO);
  EXPECT_EQ(os_failure(std::make_error_code(std::errc::no_such_file_or_directory)).text,
            "No such file or directory (os error 2)");
  EXPECT_EQ(os_failure(std::make_error_code(std::errc::permission_denied)).kind, ErrorKind::permission_denied);
}
