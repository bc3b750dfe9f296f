#include "commands/image_commands.h"

#include "imaging/display_decode.h"
#include "imaging/image_size.h"
#include "stores/bookmarks.h"

namespace pelura {

// Runs on the blocking pool (see the command table), so the cache lookup and
// the conversion share one thread; a hit answers with the cached buffer itself.
CommandResult decode_image_bytes(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  // The page asks with convert after its own decoder refused the file's bytes.
  const bool convert = args.optional_boolean("convert").value_or(false);
  const bool preview = args.optional_boolean("preview").value_or(false);
  // The box, in device pixels, a large photo is drawn into: it may be
  // answered reduced to what that box shows.
  const auto fit_width = args.optional_u32("fitWidth");
  const auto fit_height = args.optional_u32("fitHeight");
  std::optional<ScreenBox> fit;
  // With pixels, a JPEG's copy may come as decoded pixels (imaging/pixel_frame.h).
  const bool pixels = args.optional_boolean("pixels").value_or(false);
  if (fit_width && fit_height) fit = ScreenBox{*fit_width, *fit_height, pixels};
  activate_bookmark_for_path(path);
  auto out = decode_image_for_display(path, convert, preview, fit);
  if (!out) return CommandResult::error(std::move(out).error());
  return CommandResult::bytes(std::move(out).value());
}

CommandResult get_image_size(CommandContext&, const CommandArgs& args) {
  std::string path = args.path("path");
  auto out = get_image_size_blocking(path);
  if (!out) return CommandResult::error(std::move(out).error());
  Json record = Json::object();
  record["width"] = out->width;
  record["height"] = out->height;
  return CommandResult::json(std::move(record));
}

}  // namespace pelura
