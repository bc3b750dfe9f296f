/*
 * Works out the user's data folder from the environment on each call and appends the identifier,
 * so a change to either shows in the next call.
 */
#include "platform/data_dirs.h"

#include <cstdlib>

namespace pelura {
namespace {

// A function-local static is built on first use, so it is ready even for another file's static
// initialiser.
std::string& identifier_storage() {
  static std::string id = "org.pelura.Pelura";
  return id;
}

}  // namespace

std::optional<std::filesystem::path> user_data_dir() {
  // XDG: a relative XDG_DATA_HOME is invalid and is ignored.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
  if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

void set_app_identifier(const std::string& identifier) { identifier_storage() = identifier; }
const std::string& app_identifier() { return identifier_storage(); }

std::optional<std::filesystem::path> app_data_dir() {
  auto base = user_data_dir();
  if (!base) return std::nullopt;
  return *base / app_identifier();
}

}  // namespace pelura
