/*
 * Pins the exact wire text and the error kind of the host's failures. One table pairs a failure,
 * made from a fixed text, a prefix around another failure or a text with numbers in it, with what
 * the page should receive. The test goes through the table once to compare and once more to
 * collect the expected texts, then looks up each row of kHostTexts among them. A text added to
 * kHostTexts therefore fails here until it has a case.
 */
#include "core/host_texts.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/os_error.h"

using namespace pelura;

namespace {

struct Case {
  Failure failure;
  const char* text;  // the wire text, as the page's table knows it
  // A Failure built from text alone has the kind other, which is why the rows with a plain "x"
  // beneath a prefix expect it.
  ErrorKind kind;
};

}  // namespace

TEST(HostTexts, EachFailureHasTheWireTextAndKindItHad) {
  // Limits are given as shifts and expected as digits: 1ull << 27 is 134217728 pixels, and 64u <<
  // 20 is 67108864 bytes, which is also written as 64 MiB. The small limit of 9 bytes gets no MiB
  // part.
  const std::vector<Case> cases = {
      {failure_of(kUnsupportedFormat), "不支持的文件格式", ErrorKind::unsupported_format},
      {failure_of(kNoExtension), "无法识别文件扩展名", ErrorKind::no_extension},
      {failure_of(kThumbnailFailed), "无法创建缩略图", ErrorKind::not_decodable},
      {failure_of(kNoImageSize), "无法获取图片尺寸", ErrorKind::not_decodable},
      {failure_of(kNoRawPreview), "RAW 文件中未找到预览图", ErrorKind::not_decodable},
      {failure_of(kNoIcnsIcon), "ICNS 文件中未找到图标", ErrorKind::not_decodable},
      {failure_of(kNotSupported), "当前系统不支持该功能", ErrorKind::not_supported},
      {failure_of(kFileChanged), "文件在读取过程中被修改", ErrorKind::changed_while_read},
      {failure_of(kPathNotUtf8), "路径不是有效的 UTF-8 文本", ErrorKind::invalid_text},
      {failure_of(kSettingNotUtf8), "设置文本不是有效的 UTF-8", ErrorKind::invalid_text},
      {failure_of(kNoDataFolder), "找不到应用数据目录", ErrorKind::no_data_folder},
      {failure_of(kNotThumbnailFolder), "该路径不是缩略图缓存目录", ErrorKind::not_cache_folder},
      {failure_of(kUnknownError), "未知错误", ErrorKind::unknown},
      // A prefix keeps the kind and the error number of the failure beneath.
      {prefixed(kCreateFolderFailedPrefix, os_failure(EACCES)), "创建目录失败: Permission denied (os error 13)",
       ErrorKind::permission_denied},
      {prefixed(kMetadataFailedPrefix, failure_of(kUnsupportedFormat)), "读取图像信息失败: 不支持的文件格式",
       ErrorKind::unsupported_format},
      {prefixed(kActionFailedPrefix, failure_of(kNotThumbnailFolder)), "操作失败: 该路径不是缩略图缓存目录",
       ErrorKind::not_cache_folder},
      {prefixed(read_failed_prefix("PSD"),
                Failure{image_too_large_text(16000, 16000, 1ull << 27), ErrorKind::too_large}),
       "PSD 读取失败: 图像过大: 16000 x 16000 像素, 上限为 134217728 像素", ErrorKind::too_large},
      {prefixed(encode_failed_prefix("HEIC"), Failure{"x"}), "HEIC 编码失败: x", ErrorKind::other},
      {prefixed(kCommandFailedPrefix, Failure{"no display is open"}), "执行命令失败: no display is open",
       ErrorKind::other},
      {prefixed(kColorSpaceFailedPrefix, Failure{"x"}), "色彩空间转换失败: x", ErrorKind::other},
      {prefixed(kSetQualityFailedPrefix, Failure{"x"}), "设置质量失败: x", ErrorKind::other},
      {prefixed(kSetPixelColorFailedPrefix, Failure{"x"}), "设置像素颜色失败: x", ErrorKind::other},
      {prefixed(kBlankImageFailedPrefix, Failure{"x"}), "创建空白图像失败: x", ErrorKind::other},
      {prefixed(kImportPixelsFailedPrefix, Failure{"x"}), "导入像素失败: x", ErrorKind::other},
      {prefixed(kIcnsOpenFailedPrefix, Failure{"x"}), "ICNS 文件打开失败: x", ErrorKind::other},
      {prefixed(kIcnsDecodeFailedPrefix, Failure{"x"}), "ICNS 图标解码失败: x", ErrorKind::other},
      {prefixed(kIcnsToPngFailedPrefix, Failure{"x"}), "ICNS 转 PNG 失败: x", ErrorKind::other},
      {prefixed(kImageReadFailedPrefix, Failure{"x"}), "读取图像失败: x", ErrorKind::other},
      {prefixed(kNoWindowPrefix, Failure{"main-2"}), "窗口不存在: main-2", ErrorKind::other},
      {Failure{unexpected_failure_text()}, "操作失败: 未知错误", ErrorKind::other},
      {Failure{file_too_large_text(10, 9)}, "文件过大: 10 字节, 上限为 9 字节", ErrorKind::other},
      {Failure{file_too_large_text(1, 64u << 20)}, "文件过大: 1 字节, 上限为 67108864 字节 (64 MiB)", ErrorKind::other},
      {Failure{store_text_too_large_text(5, 4)}, "存储文件过大: 5 字节, 上限为 4 字节", ErrorKind::other},
      {Failure{setting_too_long_text("theme", 65, 64)}, "设置文本过长: theme 65 字节, 上限为 64 字节",
       ErrorKind::other},
      {Failure{path_too_long_text(4097, 4096)}, "路径过长: 4097 字节, 上限为 4096 字节", ErrorKind::other},
      {Failure{listing_too_long_text(7)}, "文件过多: 列表上限为 7 个文件", ErrorKind::other},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.failure.text, c.text);
    // The expected text is printed with a wrong kind, since the kind alone would not tell which
    // row failed.
    EXPECT_EQ(c.failure.kind, c.kind) << c.text;
  }
  // Every whole text of the table is among the cases.
  std::set<std::string> covered;
  // Stored as strings, so the lookup below compares characters and not the addresses of literals.
  for (const Case& c : cases) covered.insert(c.text);
  // The check runs one way: prefixed and numbered texts may be in the set without a row in
  // kHostTexts. A lookup needs the whole text, so "操作失败: 未知错误" does not count as a case for
  // "未知错误".
  for (const HostText& row : kHostTexts) EXPECT_TRUE(covered.count(row.text)) << row.text;
}
