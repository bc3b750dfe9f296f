#include "commands/basic_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "config/app_configuration.h"
#include "platform/os_error.h"
#include "recent_items/bookmarks.h"

namespace pelura {
namespace {

// Reads a regular file whole. FIFOs, devices and folders are refused before
// any read, so nothing can block or stream without end.
CommandResult read_regular_file(const std::string& path, ByteBuffer& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return CommandResult::error(os_error_text(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return CommandResult::error(os_error_text(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return CommandResult::error(os_error_text(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return CommandResult::error(os_error_text(err));
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return CommandResult::null();
}

}  // namespace

CommandResult quit_app(CommandContext& ctx, const CommandArgs&) {
  ctx.app.request_exit(0);
  return CommandResult::null();
}

CommandResult app_metadata(CommandContext& ctx, const CommandArgs&) {
  const auto& config = ctx.app.config();
  Json record = Json::object();
  record["name"] = config.product_name;
  record["version"] = config.version;
  return CommandResult::json(std::move(record));
}

CommandResult read_file_bytes(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  activate_bookmark_for_path(path);
  ByteBuffer bytes;
  if (auto failed = read_regular_file(path, bytes); failed.is_error()) return failed;
  Json list = Json::array();
  list.get_ref<Json::array_t&>().reserve(bytes.size());
  for (auto b : bytes) list.push_back(b);
  return CommandResult::json(std::move(list));
}

CommandResult path_is_directory(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return CommandResult::error(os_error_text(errno));
  return CommandResult::json(S_ISDIR(st.st_mode));
}

CommandResult set_menu_language(CommandContext&, const CommandArgs& args) {
  args.string("language");
  return CommandResult::null();
}

}  // namespace pelura
