/*
 * Decides by plain, case-sensitive text tests what a window label may contain and which kind of
 * window it stands for.
 */
#include "window/window_labels.h"

#include <cctype>

namespace pelura {
namespace {

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

bool is_valid_label(const std::string& label) {
  if (label.empty() || label.size() > 64) return false;
  // The unsigned type matters: std::isalnum is undefined for negative values other than EOF, which
  // a plain char can hold.
  for (unsigned char c : label)
    if (!(std::isalnum(c) || c == '-' || c == '_')) return false;
  return true;
}

bool is_granted_label(const std::string& label) {
  return label == kMainLabel || starts_with(label, kMainLabelPrefix) || label == kSettingsLabel;
}

bool is_viewer_label(const std::string& label) { return starts_with(label, kMainLabel); }

}  // namespace pelura
