/*
 * Pins down which edge or corner resize_edge_at reports for a point in a window.
 */
#include <gtest/gtest.h>

#include "shell/resize_border.h"

using namespace pelura::shell;

TEST(ResizeBorder, EdgesAndCornersOfAWindow) {
  using E = ResizeEdge;
  // The band is five pixels deep: x 795 is East and y 4 is North. Corners reach 16 pixels along an
  // edge, so on the top row 784 is NorthEast but 783 still North.
  const int w = 800, h = 600;
  struct Case {
    double x, y;
    std::optional<E> edge;
  } cases[] = {
      {400, 300, std::nullopt},  // body
      {5, 5, std::nullopt},      // just inside the band
      {0, 0, E::NorthWest},     {2, 10, E::NorthWest},    {10, 2, E::NorthWest},  {799, 0, E::NorthEast},
      {0, 599, E::SouthWest},   {799, 599, E::SouthEast}, {400, 0, E::North},     {400, 4, E::North},
      {400, 599, E::South},     {0, 300, E::West},        {799, 300, E::East},    {795, 300, E::East},
      {16, 0, E::North},        {783, 0, E::North},       {784, 0, E::NorthEast}, {-1, 300, std::nullopt},
      {800, 300, std::nullopt}, {400, 600, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(resize_edge_at(c.x, c.y, w, h), c.edge) << c.x << "," << c.y;
}

TEST(ResizeBorder, TinyWindowHasNoBorder) {
  EXPECT_EQ(resize_edge_at(0, 0, 10, 10), std::nullopt);
  // One short side is enough to lose the border, even at width 100.
  EXPECT_EQ(resize_edge_at(0, 5, 100, 10), std::nullopt);
}
