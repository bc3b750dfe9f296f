#pragma once
// The file a launch opens, made ready for display while the window and its
// page start: the page's first display request for that file takes the
// result, waiting for it when it is still being made.
#include <functional>
#include <optional>
#include <string>

#include "imaging/image_bytes.h"
#include "imaging/screen_copy.h"

namespace pelura {

/**
 * Sets `path` aside for display, for the screen `fit` when given, and
 * returns the work that makes it ready, to run on the pool for blocking
 * work. A later call replaces an earlier one.
 */
std::function<void()> begin_display_prefetch(const std::string& path, std::optional<ScreenBox> fit = std::nullopt);

/**
 * The prefetched bytes of `path` for a request with `fit`, once: waits for
 * the work when it is still running. Nothing when no prefetch is set aside
 * for it, when it failed (a fresh decode reports the failure), when the file
 * changed since, when it is a reduced copy that does not cover the
 * request's box (the file's own bytes serve any request), or when it is a
 * pixel frame and the request takes none. A reduced frame larger than the
 * request's box needs comes resampled to it. Any call gives up the prefetch.
 */
std::optional<SharedImageBytes> take_display_prefetch(const std::string& path,
                                                      std::optional<ScreenBox> fit = std::nullopt);

/**
 * What the prefetch of `path` made, for that file's thumbnail, once: waits
 * for the work when it is still running, whether or not the display has
 * taken it. A reduced copy serves a thumbnail as well as the file; taking it
 * spares decoding a large picture a second time beside the display's decode.
 * Nothing when no prefetch of `path` is kept, when it failed, when the file
 * changed since, or when it made a pixel frame.
 */
std::optional<SharedImageBytes> take_prefetch_for_thumbnail(const std::string& path);

/**
 * Sets the embedded preview of the RAW file `path` aside for the page's
 * first preview request, as its frame for the screen `fit` too when given,
 * and returns the work that reads it, to run on the pool for blocking work.
 * A later call replaces an earlier one.
 */
std::function<void()> begin_preview_prefetch(const std::string& path, std::optional<ScreenBox> fit = std::nullopt);

/**
 * The prefetched preview of `path` as preview_for_screen answers it for
 * `fit`, once: waits for the work when it is still running. The frame made
 * ahead serves a box it covers, fitted anew as take_display_prefetch fits
 * one. Nothing when none is set aside for that file, when it failed (a
 * fresh read reports the failure) or when the file changed since. Any call
 * gives up the prefetch.
 */
std::optional<SharedImageBytes> take_preview_prefetch(const std::string& path,
                                                      std::optional<ScreenBox> fit = std::nullopt);

}  // namespace pelura
