#pragma once
#include "platform/opener.h"

namespace pelura {

// Default applications through GIO; revealing through the file manager's
// org.freedesktop.FileManager1 D-Bus service, else opening the parent folder.
class GioOpener : public Opener {
 public:
  std::optional<std::string> open_url(const std::string& url) override;
  std::optional<std::string> open_path(const std::string& path) override;
  void reveal(const std::string& path, std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace pelura
