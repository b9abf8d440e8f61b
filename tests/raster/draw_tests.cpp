/*
 * Draws filled polygons, ellipses, rings and rectangles into small images and checks which pixels
 * were touched. Most tests reduce an image to its bounding box, its pixel count or its symmetry;
 * others compare two drawings that have to agree, such as a ring and the difference of two
 * ellipses. The common rule is that pixel x covers the span from x to x + 1 with its centre at x +
 * 0.5, which is why many edges and centres are fractional.
 */
#include "raster/draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using raster::GrayImage;
using raster::PointD;

// Bounding box of the non-zero pixels, as inclusive [x0, y0, x1, y1].
std::array<int, 4> bounds(const GrayImage& g) {
  // The box starts inside out, so an image with no set pixel returns {width, height, -1, -1},
  // which cannot be mistaken for a real box.
  std::array<int, 4> b{g.width(), g.height(), -1, -1};
  for (int y = 0; y < g.height(); ++y)
    for (int x = 0; x < g.width(); ++x)
      if (*g.at(x, y)) {
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
      }
  return b;
}

int count(const GrayImage& g) {
  int n = 0;
  for (uint8_t v : g.bytes()) n += v != 0;
  return n;
}

// The limits are inclusive. With x from 3 to 7, column 4 is compared with 3 + 7 - 4 = 6, and rows
// are mirrored in the same way; only set or unset matters, not the value.
bool mirror_symmetric(const GrayImage& g, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const bool v = *g.at(x, y) != 0;
      if (v != (*g.at(x0 + x1 - x, y) != 0) || v != (*g.at(x, y0 + y1 - y) != 0)) return false;
    }
  return true;
}

TEST(Draw, PolygonTakesPixelsWhoseCentresAreInsideHalfOpen) {
  struct Case {
    std::vector<PointD> pts;
    std::array<int, 4> box;  // expected inclusive bounds
    int n;
  };
  const Case cases[] = {
      // A rectangle on pixel edges covers exactly its pixels.
      {{{1, 1}, {4, 1}, {4, 3}, {1, 3}}, {1, 1, 3, 2}, 6},
      // Edges short of the centres 0.5 and 2.5: only pixel 1 remains.
      {{{0.6, 0.6}, {2.4, 0.6}, {2.4, 2.4}, {0.6, 2.4}}, {1, 1, 1, 1}, 1},
      // Edges exactly through centres: left/top in, right/bottom out.
      {{{1.5, 1.5}, {3.5, 1.5}, {3.5, 3.5}, {1.5, 3.5}}, {1, 1, 2, 2}, 4},
  };
  for (const Case& c : cases) {
    GrayImage g(6, 6);
    raster::fill_polygon(g, std::span<const PointD>(c.pts), {255});
    EXPECT_EQ(bounds(g), c.box);
    EXPECT_EQ(count(g), c.n);
  }
}

TEST(Draw, PolygonsSharingAnEdgeNeitherOverlapNorLeaveAGap) {
  // The two triangles share the edge from (7.7, 2.5) to (3.1, 9.6), and together they make up the
  // four-sided `whole`.
  const std::vector<PointD> a{{0.3, 0.2}, {7.7, 2.5}, {3.1, 9.6}};
  const std::vector<PointD> b{{7.7, 2.5}, {9.9, 9.9}, {3.1, 9.6}};
  const std::vector<PointD> whole{{0.3, 0.2}, {7.7, 2.5}, {9.9, 9.9}, {3.1, 9.6}};
  GrayImage ga(11, 11), gb(11, 11), gw(11, 11);
  raster::fill_polygon(ga, std::span<const PointD>(a), {1});
  raster::fill_polygon(gb, std::span<const PointD>(b), {1});
  raster::fill_polygon(gw, std::span<const PointD>(whole), {1});
  for (size_t i = 0; i < gw.byte_count(); ++i) {
    // Filling with 1 turns the sum into a count of how often a pixel was covered: 2 would be an
    // overlap, and 0 where the whole has 1 would be a gap.
    ASSERT_LE(ga.data()[i] + gb.data()[i], 1) << i;
    ASSERT_EQ(ga.data()[i] + gb.data()[i], gw.data()[i]) << i;
  }
}

TEST(Draw, PolygonUsesNonZeroWinding) {
  // A pentagram drawn in one stroke: its centre is wound twice, still filled.
  std::vector<PointD> star;
  const double cx = 20, cy = 20, r = 18;
  for (int k = 0; k < 5; ++k) {
    const double t = -1.5707963267948966 + k * 2 * 2.5132741228718345;
    star.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  GrayImage g(40, 40);
  raster::fill_polygon(g, std::span<const PointD>(star), {255});
  EXPECT_EQ(*g.at(20, 20), 255);
}

TEST(Draw, PolygonClipsFarGeometryAndIgnoresDegenerateInput) {
  GrayImage g(8, 8);
  // These coordinates are far beyond the range of int, so they have to be clipped before any
  // conversion. The triangle covers all 8 by 8 pixels.
  const std::vector<PointD> huge{{-1e12, -1e12}, {1e12, -1e12}, {0, 1e12}};
  raster::fill_polygon(g, std::span<const PointD>(huge), {255});
  EXPECT_EQ(count(g), 64);
  GrayImage e(8, 8);
  // The three points lie on one diagonal that runs through pixel centres, but the shape has no
  // area and so fills nothing.
  const std::vector<PointD> line{{0, 0}, {8, 8}, {4, 4}};
  raster::fill_polygon(e, std::span<const PointD>(line), {255});
  // A single NaN coordinate makes the whole polygon draw nothing. Both cases share one image,
  // since neither may leave a mark.
  const std::vector<PointD> nan{{0, 0}, {8, std::nan("")}, {0, 8}};
  raster::fill_polygon(e, std::span<const PointD>(nan), {255});
  EXPECT_EQ(count(e), 0);
}

TEST(Draw, EllipseOverABoxFillsExactlyThatBoxAndIsSymmetric) {
  const std::array<int, 2> sizes[] = {{1, 1}, {2, 3}, {5, 5}, {7, 40}, {300, 200}, {61, 60}};
  for (auto [w, h] : sizes) {
    GrayImage g(w + 6, h + 6);
    const int x = 3, y = 3;
    // For a width of 5 the centre is 5.5 and the radius 2.5, so the ellipse spans 3 to 8 and has
    // to fill pixels 3 to 7.
    raster::fill_ellipse(g, x + w / 2.0, y + h / 2.0, w / 2.0, h / 2.0, {255});
    EXPECT_EQ(bounds(g), (std::array<int, 4>{x, y, x + w - 1, y + h - 1})) << w << "x" << h;
    EXPECT_TRUE(mirror_symmetric(g, x, y, x + w - 1, y + h - 1)) << w << "x" << h;
  }
}

TEST(Draw, EllipseAreaIsCloseToTheTrueArea) {
  GrayImage g(210, 130);
  raster::fill_ellipse(g, 105, 65, 100, 60, {1});
  // The true area is about 18850 pixels, so the allowance of 100 is roughly half a percent.
  EXPECT_NEAR(count(g), 3.141592653589793 * 100 * 60, 100);
}

TEST(Draw, RingLiesInsideTheEllipseAndIsTheDifferenceOfTwoEllipses) {
  GrayImage ring(50, 50), outer(50, 50), inner(50, 50);
  // The stroke of 4 grows inwards only, so the hole is the ellipse with radii 20.5 - 4 = 16.5.
  raster::stroke_ellipse_inside(ring, 25.2, 24.7, 20.5, 20.5, 4, {255});
  raster::fill_ellipse(outer, 25.2, 24.7, 20.5, 20.5, {255});
  raster::fill_ellipse(inner, 25.2, 24.7, 16.5, 16.5, {255});
  for (size_t i = 0; i < ring.byte_count(); ++i)
    ASSERT_EQ(ring.data()[i] != 0, outer.data()[i] != 0 && inner.data()[i] == 0) << i;
  GrayImage thick(50, 50);
  // A stroke wider than the radius leaves no hole, and the ring becomes the full ellipse.
  raster::stroke_ellipse_inside(thick, 25.2, 24.7, 20.5, 20.5, 30, {255});
  EXPECT_EQ(thick, outer);
}

TEST(Draw, RoundedRectangleCornersAndExtent) {
  GrayImage square(20, 20);
  // Both corners are inclusive: columns 2 to 15 and rows 3 to 12 give 14 by 10 pixels.
  raster::fill_rounded_rect(square, 2, 3, 15, 12, 0, {255});
  EXPECT_EQ(count(square), 14 * 10);
  GrayImage round(20, 20);
  raster::fill_rounded_rect(round, 2, 3, 15, 12, 4, {255});
  EXPECT_EQ(bounds(round), (std::array<int, 4>{2, 3, 15, 12}));
  EXPECT_EQ(*round.at(2, 3), 0);   // corner pixel cut away
  EXPECT_EQ(*round.at(6, 3), 255);  // straight top edge starts after the radius
  EXPECT_EQ(*round.at(2, 7), 255);
  EXPECT_TRUE(mirror_symmetric(round, 2, 3, 15, 12));
  EXPECT_LT(count(round), 140);
  // A radius beyond half the shorter side is clamped: the result is a stadium, not an error.
  GrayImage stadium(20, 20);
  // The shorter side is 10 pixels, so the radius can be 5 at most. The rounded ends still reach
  // all four sides of the box.
  raster::fill_rounded_rect(stadium, 2, 3, 15, 12, 99, {255});
  EXPECT_EQ(bounds(stadium), (std::array<int, 4>{2, 3, 15, 12}));
}

TEST(Draw, RectangleOutlineAndColourChannels) {
  raster::RgbaImage img(10, 8);
  // The line of 2 pixels lies inside the rectangle, leaving a hole of columns 3 to 6 and rows 3 to
  // 4.
  raster::draw_rect_outline(img, 1, 1, 8, 6, 2, {10, 20, 30, 255});
  int n = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      const uint8_t* p = img.at(x, y);
      const bool inside = x >= 1 && x <= 8 && y >= 1 && y <= 6;
      const bool hole = x >= 3 && x <= 6 && y >= 3 && y <= 4;
      EXPECT_EQ(p[3] == 255, inside && !hole) << x << "," << y;
      if (p[3]) {
        EXPECT_EQ(p[0], 10);
        EXPECT_EQ(p[2], 30);
        ++n;
      }
    }
  // The 48 pixels of the rectangle less the 8 of the hole leave 40.
  EXPECT_EQ(n, 8 * 6 - 4 * 2);
}

}  // namespace
