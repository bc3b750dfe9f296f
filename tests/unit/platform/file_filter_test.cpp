/*
 * Builds file dialog globs from the image format table and tries them on file names with the
 * system's fnmatch. A second test makes sure that special characters in an extension are escaped.
 */
#include <fnmatch.h>
#include <gtest/gtest.h>

#include "imaging/formats/format_table.h"
#include "platform/file_filter.h"

using namespace pelura;

namespace {

// No flags are passed, so fnmatch compares case exactly and the globs themselves must accept both
// cases.
bool any_glob_matches(const std::vector<std::string>& globs, const std::string& name) {
  for (const auto& g : globs)
    if (::fnmatch(g.c_str(), name.c_str(), 0) == 0) return true;
  return false;
}

}  // namespace

TEST(FileFilter, ImagesFilterMatchesExtensionsInAnyCase) {
  std::vector<std::string> extensions;
  for (const ImageFormat& format : image_formats())
    for (std::string_view ext : format.extensions) extensions.emplace_back(ext);
  auto globs = filter_globs(extensions);
  ASSERT_EQ(globs.size(), 38u);
  struct Case {
    const char* name;
    bool shown;
  } cases[] = {
      {"a.jpg", true}, {"IMG_0001.JPG", true}, {"b.JpEg", true},       {"scan.Tiff", true},  {"x.CR3", true},
      {"y.3FR", true}, {"z.3fr", true},        {"photo.x3F", true},    {"notes.txt", false}, {"a.jpg.txt", false},
      {"jpg", false},  {"a.jpgx", false},      {"archive.TAR", false}, {"a.pn", false},
  };
  for (const auto& c : cases) EXPECT_EQ(any_glob_matches(globs, c.name), c.shown) << c.name;
}

TEST(FileFilter, GlobCharactersInAnExtensionMatchOnlyThemselves) {
  auto glob = case_insensitive_glob("a*");
  // The star must be matched literally; left as a wildcard, it would let "x.abc" through on the
  // next line.
  EXPECT_EQ(::fnmatch(glob.c_str(), "x.A*", 0), 0);
  EXPECT_NE(::fnmatch(glob.c_str(), "x.abc", 0), 0);
}
