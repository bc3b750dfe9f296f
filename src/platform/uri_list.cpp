#include "platform/uri_list.h"

#include <cctype>
#include <optional>

#include "platform/uri_component.h"

namespace pelura {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    char c = static_cast<char>(hi * 16 + lo);
    if (c == '\0') return std::nullopt;  // a path can't hold NUL
    out.push_back(c);
    i += 2;
  }
  return out;
}

bool starts_with_ci(const std::string& s, const char* prefix) {
  for (std::size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

std::optional<std::string> path_from_file_uri(const std::string& uri) {
  if (!starts_with_ci(uri, "file:")) return std::nullopt;
  std::string rest = uri.substr(5);
  if (rest.rfind("//", 0) == 0) {
    // file://host/path: only this machine's files have a local path.
    auto slash = rest.find('/', 2);
    if (slash == std::string::npos) return std::nullopt;
    std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.erase(0, slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  if (auto q = rest.find_first_of("?#"); q != std::string::npos) rest.erase(q);
  return percent_decode(rest);
}

}  // namespace

std::vector<std::string> paths_from_uri_list(const std::string& text) {
  std::vector<std::string> paths;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    line.erase(0, lead);
    if (!line.empty() && line[0] != '#')
      if (auto path = path_from_file_uri(line)) paths.push_back(std::move(*path));
    start = end + 1;
  }
  return paths;
}

std::string file_uri_from_path(const std::string& absolute_path) {
  return "file://" + percent_encode(absolute_path, [](unsigned char c) {
           return std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
         });
}

}  // namespace pelura
