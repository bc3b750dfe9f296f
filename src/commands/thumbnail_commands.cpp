/*
 * Serves thumbnails through the disk cache, reports and clears that cache, and shows its folder in
 * the file manager. Decoding answers with raw bytes, while the stats and clear commands share one
 * JSON record of bytes, count and path.
 */
#include "commands/thumbnail_commands.h"

#include <sys/stat.h>

#include <memory>
#include <system_error>

#include "imaging/thumbnail_cache.h"
#include "platform/opener.h"
#include "platform/os_error.h"
#include "stores/bookmarks.h"
#include "core/host_texts.h"

namespace pelura {
namespace {

// Takes the result by value so that the path can be moved out of it into the record.
CommandResult stats_answer(Result<ThumbnailCacheStats> stats) {
  if (!stats) return CommandResult::error(std::move(stats).error());
  Json record = Json::object();
  record["bytes"] = stats->usage.bytes;
  record["count"] = stats->usage.count;
  record["path"] = std::move(stats->path);
  return CommandResult::json(std::move(record));
}

}  // namespace

CommandResult decode_thumbnail_cached(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  std::uint32_t max_size = args.u32("maxSize");
  // Comes before the decode, the same order decode_image_bytes keeps for the full image.
  activate_bookmark_for_path(path);
  auto out = decode_thumbnail_cached_blocking(path, max_size);
  if (!out) return CommandResult::error(std::move(out).error());
  return CommandResult::bytes(std::move(out).value());
}

CommandResult get_thumbnail_cache_stats(CommandContext&, const CommandArgs&) {
  return stats_answer(get_thumbnail_cache_stats_blocking());
}

CommandResult clear_thumbnail_cache(CommandContext&, const CommandArgs&) {
  return stats_answer(clear_thumbnail_cache_blocking());
}

// Runs on the main thread, where the opener lives. A failure the opener
// reports later, once the file manager has answered, cannot reach this reply.
// Only the thumbnail folder is revealed (and created when missing).
CommandResult reveal_in_thumbnail_cache(CommandContext&, const CommandArgs& args) {
  // Prepared before the opener is looked up, so a refused path is reported even where there is no
  // opener.
  auto folder = prepare_thumbnail_cache_reveal(args.path("path"));
  if (!folder) return CommandResult::error(std::move(folder).error());
  const std::string path = folder->string();
  auto shell = opener();
  if (!shell) return CommandResult::error(std::string(kActionFailedPrefix) + "no opener is available");
  // Two levels of optional: the outer one is empty until the callback has run, the inner one holds
  // the error, if there was one. The callback shares ownership because it may run after this
  // function has returned, when a captured local would be gone.
  auto answered = std::make_shared<std::optional<std::optional<std::string>>>();
  shell->reveal(path, [answered](std::optional<std::string> error) { *answered = std::move(error); });
  // Only an error already delivered is reported. No callback yet (outer empty) and a finished
  // success (outer set, inner empty) both give null.
  if (*answered && **answered) return CommandResult::error(kActionFailedPrefix + ***answered);
  return CommandResult::null();
}

}  // namespace pelura
