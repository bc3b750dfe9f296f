/*
 * Checks that failures from the image size and file snapshot services carry the right kind, text
 * and system error number.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "folders/temp_tree.h"
#include "imaging/file_snapshot.h"
#include "imaging/image_size.h"

using namespace pelura;

TEST(FailureKinds, TheImageServicesFailWithTheKindOfWhatHappened) {
  pelura::testing::TempTree tree;
  tree.file("notes.txt", "plain text");
  Result<ImageSize> unknown = get_image_size_blocking(tree.path("notes.txt"));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.kind(), ErrorKind::not_decodable);

  Failure missing = read_file_snapshot(tree.path("gone.png")).failure();
  EXPECT_EQ(missing.text, "No such file or directory (os error 2)");
  EXPECT_EQ(missing.kind, ErrorKind::not_found);
  EXPECT_EQ(missing.os_error, ENOENT);

  // "plain text" is 10 bytes, so a limit of 3 must refuse it and name both numbers.
  Failure too_large = read_file_snapshot(tree.path("notes.txt"), 3).failure();
  EXPECT_EQ(too_large.text, "文件过大: 10 字节, 上限为 3 字节");
  EXPECT_EQ(too_large.kind, ErrorKind::too_large);
}
