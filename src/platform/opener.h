#pragma once
// Handing addresses and files to the desktop: the default application for a
// URL or file, the file manager for revealing a file.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pelura {

// mailto:, tel:, http:// and https:// only (scheme in any letter case).
bool is_openable_url(const std::string& url);

class Opener {
 public:
  virtual ~Opener() = default;
  // Main thread. Each answers none on success or the system's error text.
  virtual std::optional<std::string> open_url(const std::string& url) = 0;
  virtual std::optional<std::string> open_path(const std::string& path) = 0;
  // Shows the file selected in the file manager; `done` runs on the main
  // thread once the request has been handed over or has failed.
  virtual void reveal(const std::string& path, std::function<void(std::optional<std::string>)> done) = 0;
};

// Installed once at start-up; null until then.
void install_opener(std::shared_ptr<Opener> opener);
std::shared_ptr<Opener> opener();

}  // namespace pelura
