#include "commands/image_commands.h"

#include "imaging/decoded_image_cache.h"
#include "imaging/display_decode.h"
#include "imaging/file_snapshot.h"
#include "imaging/image_size.h"
#include "imaging/supported_formats.h"
#include "recent_items/bookmarks.h"

namespace pelura {

// Runs on the blocking pool (see the command table), so the cache lookup and
// the conversion share one thread; a hit answers with the cached buffer itself.
CommandResult decode_image_bytes(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  activate_bookmark_for_path(path);
  auto modified_ms = file_modified_ms(path);
  if (SharedImageBytes hit = decoded_image_cache_get(path, modified_ms)) return CommandResult::bytes(std::move(hit));
  auto ext = path_extension(path);
  bool is_raw = is_raw_extension(ext ? *ext : std::string());
  DecodeOutcome out = decode_image_bytes_blocking(path, modified_ms, is_raw);
  if (out.is_error()) return CommandResult::error(std::move(out.error));
  return CommandResult::bytes(std::move(out.bytes));
}

CommandResult get_image_size(CommandContext&, const CommandArgs& args) {
  std::string path = args.string("path");
  ImageSizeOutcome out = get_image_size_blocking(path);
  if (!out.size) return CommandResult::error(std::move(out.error));
  Json record = Json::object();
  record["width"] = out.size->width;
  record["height"] = out.size->height;
  return CommandResult::json(std::move(record));
}

}  // namespace pelura
