/*
 * Decides which edge or corner a pointer grabs by comparing its position with bands along the
 * window's sides. Corners are tested before plain sides, because a point near a corner also lies
 * in a side's band.
 */
#include "shell/resize_border.h"

namespace pelura::shell {

std::optional<ResizeEdge> resize_edge_at(double x, double y, int width, int height, int border, int corner) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  // With a border of 5, a width of 10 is all band and gives none, while 11 leaves one column of
  // body.
  if (width <= 2 * border || height <= 2 * border) return std::nullopt;
  bool left = x < border, right = x >= width - border;
  bool top = y < border, bottom = y >= height - border;
  if (!left && !right && !top && !bottom) return std::nullopt;
  // Near a corner along either edge, the grab is the corner's.
  bool near_left = x < corner, near_right = x >= width - corner;
  bool near_top = y < corner, near_bottom = y >= height - corner;
  // With the default sizes, (10, 2) is in the top band and within 16 of the left, so it grabs
  // NorthWest; (10, 10) is in no band and has already returned none.
  if ((top && near_left) || (left && near_top)) return ResizeEdge::NorthWest;
  if ((top && near_right) || (right && near_top)) return ResizeEdge::NorthEast;
  if ((bottom && near_left) || (left && near_bottom)) return ResizeEdge::SouthWest;
  if ((bottom && near_right) || (right && near_bottom)) return ResizeEdge::SouthEast;
  if (top) return ResizeEdge::North;
  if (bottom) return ResizeEdge::South;
  if (left) return ResizeEdge::West;
  return ResizeEdge::East;
}

}  // namespace pelura::shell
