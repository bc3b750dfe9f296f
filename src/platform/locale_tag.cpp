/*
 * Converts a POSIX locale name to a BCP-47 tag. The name is cut up from its end: the modifier at
 * '@', the codeset at '.', then the territory at '_'. Language and territory are checked, and the
 * tag is joined from the parts in the order BCP-47 sets.
 */
#include "platform/locale_tag.h"

#include <cctype>

namespace pelura {
namespace {

bool all_of_class(const std::string& s, int (*pred)(int)) {
  // The bytes are taken as unsigned because the ctype functions are undefined for negative values
  // other than EOF.
  for (unsigned char c : s)
    if (!pred(c)) return false;
  return !s.empty();
}

std::string lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Modifiers that name a script become the script subtag; a few name a
// registered variant; the rest ("euro") carry no language information.
struct Modifier {
  std::string script;
  std::string variant;
};

Modifier modifier_subtags(const std::string& modifier) {
  std::string m = lower(modifier);
  if (m == "latin") return {"Latn", ""};
  if (m == "cyrillic") return {"Cyrl", ""};
  if (m == "devanagari") return {"Deva", ""};
  if (m == "arabic") return {"Arab", ""};
  if (m == "valencia") return {"", "valencia"};
  // An unknown modifier is dropped and does not reject the name.
  return {"", ""};
}

}  // namespace

std::optional<std::string> bcp47_from_posix_locale(const std::string& name) {
  // language[_territory][.codeset][@modifier]
  std::string rest = name;
  std::string modifier;
  // The modifier goes first, so that a '.' or '_' after the '@' is not taken for a codeset or
  // territory.
  if (auto at = rest.find('@'); at != std::string::npos) {
    modifier = rest.substr(at + 1);
    rest.erase(at);
  }
  if (auto dot = rest.find('.'); dot != std::string::npos) rest.erase(dot);
  std::string language = rest;
  std::string territory;
  if (auto us = rest.find('_'); us != std::string::npos) {
    language = rest.substr(0, us);
    territory = rest.substr(us + 1);
  }
  if (language == "C" || language == "POSIX") return std::nullopt;
  if (!all_of_class(language, std::isalpha) || language.size() < 2 || language.size() > 3) return std::nullopt;
  // A territory is two letters or three digits: "es_419" gives "es-419". An empty one is allowed
  // and left out.
  if (!territory.empty() && !(territory.size() == 2 && all_of_class(territory, std::isalpha)) &&
      !(territory.size() == 3 && all_of_class(territory, std::isdigit)))
    return std::nullopt;

  std::string tag = lower(language);
  Modifier sub = modifier_subtags(modifier);
  // Script goes before territory and variant after it: "ca_ES@valencia" gives "ca-ES-valencia".
  if (!sub.script.empty()) tag += "-" + sub.script;
  if (!territory.empty()) tag += "-" + upper(territory);
  if (!sub.variant.empty()) tag += "-" + sub.variant;
  return tag;
}

}  // namespace pelura
