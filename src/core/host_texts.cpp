/*
 * Builds the error texts shown to the user. The byte-limit messages share one helper, so size and
 * limit read the same in each; image and listing limits have their own wording.
 */
#include "core/host_texts.h"

namespace pelura {
namespace {

// The size follows head directly, so head must bring its own trailing space.
std::string bytes_over_limit(std::string head, std::uint64_t size, std::uint64_t limit) {
  return head + std::to_string(size) + " 字节, 上限为 " + std::to_string(limit) + " 字节";
}

}  // namespace

std::string read_failed_prefix(std::string_view format) { return std::string(format) + " 读取失败: "; }
std::string encode_failed_prefix(std::string_view format) { return std::string(format) + " 编码失败: "; }

// Only the text changes; whatever else the failure holds is passed on as it came.
Failure prefixed(std::string_view prefix, Failure cause) {
  cause.text.insert(0, prefix);
  return cause;
}

// command_result.h calls this to initialise a namespace-scope string, so it can run before main
// and must not rely on state set up there.
std::string unexpected_failure_text() { return kActionFailedPrefix + std::string(kUnknownError.text); }

std::string file_too_large_text(std::uint64_t size, std::uint64_t limit) {
  std::string text = bytes_over_limit("文件过大: ", size, limit);
  // Exact multiples only, the larger unit first: 2147483648 adds "(2 GiB)", 1610612736 adds "(1536
  // MiB)", and 1000 adds nothing. Zero is excluded because it divides evenly by both units.
  if (limit != 0 && limit % (1ull << 30) == 0) text += " (" + std::to_string(limit >> 30) + " GiB)";
  else if (limit != 0 && limit % (1ull << 20) == 0) text += " (" + std::to_string(limit >> 20) + " MiB)";
  return text;
}

std::string image_too_large_text(std::size_t width, std::size_t height, std::uint64_t max_pixels) {
  return "图像过大: " + std::to_string(width) + " x " + std::to_string(height) + " 像素, 上限为 " +
         std::to_string(max_pixels) + " 像素";
}

std::string store_text_too_large_text(std::size_t size, std::size_t limit) {
  return bytes_over_limit("存储文件过大: ", size, limit);
}

std::string setting_too_long_text(std::string_view key, std::size_t size, std::size_t limit) {
  return bytes_over_limit("设置文本过长: " + std::string(key) + " ", size, limit);
}

std::string path_too_long_text(std::size_t size, std::size_t limit) {
  return bytes_over_limit("路径过长: ", size, limit);
}

std::string listing_too_long_text(std::size_t limit) {
  return "文件过多: 列表上限为 " + std::to_string(limit) + " 个文件";
}

}  // namespace pelura
