/*
 * Rewrites paths purely as text; both functions trim trailing slashes but keep a lone "/".
 */
#include "platform/path_forms.h"

#include <filesystem>

namespace pelura {

std::string normalize_path(const std::string& path) {
  if (path.empty()) return ".";
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? "." : out;
}

std::optional<std::string> parent_path(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Dot segments are not resolved here: "/a/.." gives "/a".
  if (p.empty() || p == "/") return std::nullopt;
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return std::string(".");
  // "/b" leaves an empty string, which becomes "/" below; "a//b" leaves "a/", which is trimmed to
  // "a".
  std::string parent = p.substr(0, slash);
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent.empty() ? std::string("/") : parent;
}

}  // namespace pelura
