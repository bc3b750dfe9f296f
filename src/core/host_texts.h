#pragma once
// Every fixed text the host answers the page with, in one table. They are
// Chinese on the wire; the page's translation table (ui/src/i18n/hostTexts.ts)
// knows each of them, and a page test fails while it lacks one. Nowhere else
// in the host is a fixed text typed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pelura {

// A whole text: one failure, of one kind.
struct HostText {
  const char* text;
  ErrorKind kind;
};

inline constexpr HostText kUnsupportedFormat{"不支持的文件格式", ErrorKind::unsupported_format};
inline constexpr HostText kNoExtension{"无法识别文件扩展名", ErrorKind::no_extension};
inline constexpr HostText kThumbnailFailed{"无法创建缩略图", ErrorKind::not_decodable};
inline constexpr HostText kNoImageSize{"无法获取图片尺寸", ErrorKind::not_decodable};
inline constexpr HostText kNoRawPreview{"RAW 文件中未找到预览图", ErrorKind::not_decodable};
inline constexpr HostText kNoIcnsIcon{"ICNS 文件中未找到图标", ErrorKind::not_decodable};
inline constexpr HostText kNotSupported{"当前系统不支持该功能", ErrorKind::not_supported};
inline constexpr HostText kFileChanged{"文件在读取过程中被修改", ErrorKind::changed_while_read};
inline constexpr HostText kPathNotUtf8{"路径不是有效的 UTF-8 文本", ErrorKind::invalid_text};
inline constexpr HostText kSettingNotUtf8{"设置文本不是有效的 UTF-8", ErrorKind::invalid_text};
inline constexpr HostText kNoDataFolder{"找不到应用数据目录", ErrorKind::no_data_folder};
inline constexpr HostText kNotThumbnailFolder{"该路径不是缩略图缓存目录", ErrorKind::not_cache_folder};
inline constexpr HostText kUnknownError{"未知错误", ErrorKind::unknown};

inline constexpr HostText kHostTexts[] = {
    kUnsupportedFormat, kNoExtension,        kThumbnailFailed, kNoImageSize, kNoRawPreview,
    kNoIcnsIcon,        kNotSupported,       kFileChanged,     kPathNotUtf8, kSettingNotUtf8,
    kNoDataFolder,      kNotThumbnailFolder, kUnknownError,
};

inline Failure failure_of(const HostText& text) { return Failure{text.text, text.kind}; }

// Prefixes: a fixed text before the words of the failure underneath.
inline constexpr const char* kCommandFailedPrefix = "执行命令失败: ";
inline constexpr const char* kActionFailedPrefix = "操作失败: ";
inline constexpr const char* kCreateFolderFailedPrefix = "创建目录失败: ";
inline constexpr const char* kNoWindowPrefix = "窗口不存在: ";
inline constexpr const char* kColorSpaceFailedPrefix = "色彩空间转换失败: ";
inline constexpr const char* kSetQualityFailedPrefix = "设置质量失败: ";
inline constexpr const char* kSetPixelColorFailedPrefix = "设置像素颜色失败: ";
inline constexpr const char* kBlankImageFailedPrefix = "创建空白图像失败: ";
inline constexpr const char* kImportPixelsFailedPrefix = "导入像素失败: ";
inline constexpr const char* kIcnsOpenFailedPrefix = "ICNS 文件打开失败: ";
inline constexpr const char* kIcnsDecodeFailedPrefix = "ICNS 图标解码失败: ";
inline constexpr const char* kIcnsToPngFailedPrefix = "ICNS 转 PNG 失败: ";
inline constexpr const char* kMetadataFailedPrefix = "读取图像信息失败: ";
inline constexpr const char* kImageReadFailedPrefix = "读取图像失败: ";

// "PSD 读取失败: ", "HEIC 编码失败: ": a format's name before the prefix.
std::string read_failed_prefix(std::string_view format);
std::string encode_failed_prefix(std::string_view format);

// The failure underneath behind a prefix; its kind and error number stay.
Failure prefixed(std::string_view prefix, Failure cause);

// "操作失败: 未知错误": a command ended by an exception that carries no text.
std::string unexpected_failure_text();

// Limits, with the size met and the limit (kind too_large).
// "文件过大: ", in bytes, with the limit in GiB or MiB when it is whole.
std::string file_too_large_text(std::uint64_t size, std::uint64_t limit);
// "图像过大: ", in pixels.
std::string image_too_large_text(std::size_t width, std::size_t height, std::uint64_t max_pixels);
// "存储文件过大: ", in bytes.
std::string store_text_too_large_text(std::size_t size, std::size_t limit);
// "设置文本过长: " with the setting's key, in bytes.
std::string setting_too_long_text(std::string_view key, std::size_t size, std::size_t limit);
// "路径过长: ", in bytes.
std::string path_too_long_text(std::size_t size, std::size_t limit);
// "文件过多: ", with the limit.
std::string listing_too_long_text(std::size_t limit);

}  // namespace pelura
