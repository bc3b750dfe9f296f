/*
 * Checks the conversion between local paths and file URIs in both directions, then the three
 * clipboard forms built from one path. The round trip feeds the output of file_uri_from_path back
 * into paths_from_uri_list.
 */
#include <gtest/gtest.h>

#include "platform/clipboard.h"
#include "platform/uri_list.h"

using namespace pelura;
using Paths = std::vector<std::string>;

// A line that cannot be used is skipped without ending the list, so /ok.jpg is found after three
// such lines. In the escapes, %25%20%23 becomes "% #"; %2. and %zz are not two hex digits, and %00
// would put a NUL into the path.
TEST(UriList, DroppedListBecomesLocalPaths) {
  struct Case {
    const char* list;
    Paths paths;
  } cases[] = {
      {"file:///home/u/a.jpg\r\n", {"/home/u/a.jpg"}},
      // Several files, the last line without its CRLF.
      {"file:///a/1.png\r\nfile:///a/2.png\r\nfile:///b/3.gif", {"/a/1.png", "/a/2.png", "/b/3.gif"}},
      // Escapes: space, percent, hash, and UTF-8 bytes escaped or raw.
      {"file:///tmp/my%20photos/100%25%20%23.jpg\r\n", {"/tmp/my photos/100% #.jpg"}},
      {"file:///tmp/%E7%85%A7%E7%89%87.jpg\r\n", {"/tmp/照片.jpg"}},
      {"file:///tmp/caf\xC3\xA9.png\n", {"/tmp/café.png"}},
      {"file://localhost/srv/x.tif\r\n", {"/srv/x.tif"}},
      {"FILE:///Up/X.JPG\r\n", {"/Up/X.JPG"}},
      // Comments, other schemes, remote hosts and broken escapes are skipped.
      {"# comment\r\nhttps://example.com/a.jpg\r\nfile://other/x.jpg\r\nfile:///ok.jpg\r\n", {"/ok.jpg"}},
      {"file:///bad%2.jpg\r\nfile:///bad%zz.jpg\r\nfile:///nul%00.jpg\r\n", {}},
      {"", {}},
      {"\r\n\r\n", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths_from_uri_list(c.list), c.paths) << c.list;
}

TEST(UriList, FileUriRoundTripsAnyPath) {
  const std::string paths[] = {"/a/b.jpg", "/tmp/my photos/100% #?&.jpg", "/照片/é'\".png", "/x/a+b;c=d"};
  for (const auto& p : paths) {
    std::string uri = file_uri_from_path(p);
    EXPECT_EQ(uri.find_first_of(" #?\"'", 7), std::string::npos) << uri;
    EXPECT_EQ(paths_from_uri_list(uri + "\r\n"), Paths{p}) << uri;
  }
  EXPECT_EQ(file_uri_from_path("/tmp/a b#.jpg"), "file:///tmp/a%20b%23.jpg");
}

TEST(UriList, FileCopyOffersUriListGnomeFormAndPath) {
  auto forms = file_clipboard_forms("/pics/a b.jpg");
  EXPECT_EQ(forms.uri_list, "file:///pics/a%20b.jpg\r\n");
  // This form starts with the action word and has no line end after the URI, unlike the list
  // above.
  EXPECT_EQ(forms.gnome_copied_files, "copy\nfile:///pics/a%20b.jpg");
  EXPECT_EQ(forms.text, "/pics/a b.jpg");
}
