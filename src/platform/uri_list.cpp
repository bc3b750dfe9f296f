/*
 * Converts between local paths and file URIs. paths_from_uri_list cuts the text into lines, trims
 * them and passes them to path_from_file_uri, whose none drops that line and leaves the others
 * standing. file_uri_from_path goes the other way and escapes "?" and "#", so the path isn't cut
 * there when read back.
 */
#include "platform/uri_list.h"

#include <cctype>
#include <optional>

#include "platform/uri_component.h"

namespace pelura {
namespace {

// `prefix` must be lower-case, since only `s` is lowered.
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
    // For "//localhost/tmp" the slash is at 11, so the host is "localhost" and the rest becomes
    // "/tmp".
    if (slash == std::string::npos) return std::nullopt;
    std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest.erase(0, slash);
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  // Cut before decoding, so that an escaped %3F or %23 stays part of the file name.
  if (auto q = rest.find_first_of("?#"); q != std::string::npos) rest.erase(q);
  return decode_uri_component(rest);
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
    // After the last line this is text.size() + 1, which ends the loop.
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
