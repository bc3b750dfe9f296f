/*
 * Tries "webext" beside the running executable first, then the compiled-in folder, and returns the
 * first that holds the library as a regular file.
 */
#include "shell/web_extension_dir.h"

#include <system_error>

namespace pelura::shell {
namespace {

constexpr const char* kExtensionFile = "libpelura-web-extension.so";

}  // namespace

std::optional<std::filesystem::path> web_extension_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, the first candidate is an empty path, which the loop skips.
  for (const auto& dir :
       {ec ? std::filesystem::path() : exe.parent_path() / "webext", std::filesystem::path(PELURA_WEBEXT_DIR)})
    if (!dir.empty() && std::filesystem::is_regular_file(dir / kExtensionFile, ec)) return dir;
  return std::nullopt;
}

}  // namespace pelura::shell
