#pragma once
// Where a pointer at (x, y) in an undecorated window grabs its edges. Kept
// free of GTK so the geometry can be tested alone; the values match
// GdkWindowEdge's order.
#include <optional>

namespace pelura::shell {

enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

// Thickness of the grab band along every edge, and how far along an edge a
// corner grab reaches, in logical pixels.
inline constexpr int kResizeBorder = 5;
inline constexpr int kResizeCorner = 16;

// None inside the window's body, outside the window, or when the window is
// too small to have a body.
std::optional<ResizeEdge> resize_edge_at(double x, double y, int width, int height, int border = kResizeBorder,
                                         int corner = kResizeCorner);

}  // namespace pelura::shell
