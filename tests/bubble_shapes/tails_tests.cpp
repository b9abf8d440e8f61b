#include "bubble_shapes/tails.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using raster::BoxI;
using raster::Mask;
using raster::PointD;

// A 300 x 200 page box at supersampling 3 inside its local canvas: body box
// (60, 60, 900, 600) in a 1020 x 720 canvas, centre (510, 360).
struct Fixture {
  BoxI box{60, 60, 900, 600};
  Mask body{1020, 720};
  Fixture() { shapes::_draw_body(body, box, "normal", {}, 1); }
};

TEST(Tails, ExampleAxisTriangleAndCircles) {
  const Fixture f;
  const PointD tip{510, 960};  // 200 page pixels straight below the centre
  const auto axis = shapes::_tail_axis(f.body, f.box, tip);
  ASSERT_TRUE(axis);
  EXPECT_EQ(axis->edge, 299.0);
  EXPECT_EQ(axis->dist, 600.0);
  EXPECT_EQ(axis->dx, 0.0);
  EXPECT_EQ(axis->dy, 1.0);

  const auto tri = shapes::_triangle_tail(f.body, f.box, tip, "normal", 78);
  ASSERT_TRUE(tri);
  EXPECT_NEAR((*tri)[0].y, 360 + 269.1, 1e-9);
  EXPECT_NEAR((*tri)[1].y, 360 + 269.1, 1e-9);
  EXPECT_NEAR(std::fabs((*tri)[0].x - (*tri)[1].x) / 2, 39, 1e-9);
  EXPECT_EQ((*tri)[2], tip);
  const auto shout = shapes::_triangle_tail(f.body, f.box, tip, "shout", 78);
  ASSERT_TRUE(shout);
  EXPECT_NEAR(std::fabs((*shout)[0].x - (*shout)[1].x) / 2, 28.08, 1e-9);

  const auto circles = shapes::_bubble_tail_circles(f.body, f.box, tip, 78);
  ASSERT_EQ(circles.size(), 3u);
  const double below[] = {401.34, 491.64, 575.92}, radius[] = {23.4, 15.6, 9.36};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(circles[static_cast<size_t>(i)].x, 510, 1e-9);
    EXPECT_NEAR(circles[static_cast<size_t>(i)].y - 360, below[i], 1e-9);
    EXPECT_NEAR(circles[static_cast<size_t>(i)].r, radius[i], 1e-9);
  }
  // The chain does not depend on the shape.
  EXPECT_EQ(shapes::_bubble_tail_circles(f.body, f.box, tip, 78), circles);
}

TEST(Tails, NoTailUnlessTheTipIsClearlyOutside) {
  const Fixture f;
  // The last body pixel straight below the centre is row 659.
  const struct {
    PointD tip;
    bool tail;
  } cases[] = {
      {{510, 360}, false},  // the centre itself
      {{700, 500}, false},  // inside the body
      {{510, 660}, false},  // 1 pixel beyond
      {{510, 661}, false},  // 2 pixels beyond
      {{510, 662}, true},   // 3 pixels beyond
      {{1500, 2000}, true}, // outside the canvas
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shapes::_tail_axis(f.body, f.box, c.tip).has_value(), c.tail) << c.tip.x << "," << c.tip.y;
    EXPECT_EQ(shapes::_bubble_tail_circles(f.body, f.box, c.tip, 78).empty(), !c.tail);
    raster::GrayImage canvas(1020, 720);
    shapes::_draw_triangle_tail(canvas, f.body, f.box, c.tip, "normal", 78);
    size_t n = 0;
    for (uint8_t v : canvas.bytes()) n += v != 0;
    EXPECT_EQ(n > 0, c.tail);
  }
  // A body whose box centre is not inside it (a hollow) gives no tail either.
  Mask hollow(1020, 720);
  EXPECT_FALSE(shapes::_tail_axis(hollow, f.box, {510, 960}));
}

TEST(Tails, ExitDistanceSamplesRoundedPixelsUpToTheLimit) {
  Mask m(20, 5);
  for (int x = 0; x < 10; ++x) m.set(x, 2, true);
  EXPECT_EQ(shapes::_exit_distance(m, 0, 2, 1, 0, 100), 9.0);   // pixels 1..9 set, 10 not
  EXPECT_EQ(shapes::_exit_distance(m, 0, 2, 1, 0, 4.5), 4.5);   // limit reached first
  // Halves go to even: from 0.5, the tenth sample 10.5 is pixel 10 (set), the
  // eleventh 11.5 is pixel 12; rounding halves up would leave at pixel 11.
  Mask wide(20, 5);
  for (int x = 0; x <= 10; ++x) wide.set(x, 2, true);
  EXPECT_EQ(shapes::_exit_distance(wide, 0.5, 2, 1, 0, 100), 10.0);
  EXPECT_EQ(shapes::_exit_distance(m, 1.5, 2, 1, 0, 100), 7.0);  // 9.5 rounds to 10 at d = 8
  EXPECT_EQ(shapes::_exit_distance(m, 5, 2, -1, 0, 100), 5.0);  // leaves the array at x = -1
  EXPECT_EQ(shapes::_exit_distance(m, 5, 2, NAN, 0, 100), 0.0);
  // Without a direction every sample is the start pixel: inside it the walk
  // reaches the limit, even an endless one, at once; outside it stops at 0.
  EXPECT_EQ(shapes::_exit_distance(m, 5, 2, 0, 0, INFINITY), INFINITY);
  EXPECT_EQ(shapes::_exit_distance(m, 15, 2, 0, 0, INFINITY), 0.0);
}

TEST(Tails, TriangleJoinsTheBodyAndReachesTheTip) {
  const Fixture f;
  Mask canvas = f.body;
  const PointD tip{200, 700};
  shapes::_draw_triangle_tail(canvas, canvas, f.box, tip, "normal", 78, 1);  // drawn into the body itself
  EXPECT_TRUE(canvas.get(200, 699));
  EXPECT_GT(canvas.count(), f.body.count());
  // The union has no gap between body and triangle along the axis.
  const double cx = 510, cy = 360, len = std::hypot(tip.x - cx, tip.y - cy);
  for (int d = 0; d < static_cast<int>(len) - 1; ++d)
    ASSERT_TRUE(canvas.get(static_cast<int>(cx + (tip.x - cx) * d / len), static_cast<int>(cy + (tip.y - cy) * d / len)))
        << d;
}

TEST(Tails, NarrowWidthsKeepAHalfWidthOfTwo) {
  const Fixture f;
  const auto tri = shapes::_triangle_tail(f.body, f.box, {510, 960}, "normal", 1);
  ASSERT_TRUE(tri);
  EXPECT_NEAR(std::fabs((*tri)[0].x - (*tri)[1].x) / 2, 2.0, 1e-12);
  const auto circles = shapes::_bubble_tail_circles(f.body, f.box, {510, 960}, 1);
  ASSERT_EQ(circles.size(), 3u);
  EXPECT_NEAR(circles[0].r, 1.2, 1e-12);
}

TEST(Tails, ATipBeyondTheCanvasDrawsThePartInside) {
  const Fixture f;
  raster::GrayImage canvas(1020, 720);
  shapes::_draw_triangle_tail(canvas, f.body, f.box, {-3000, 5000}, "normal", 78);
  EXPECT_EQ(*canvas.at(0, 719), 0);
  size_t n = 0;
  for (uint8_t v : canvas.bytes()) n += v != 0;
  EXPECT_GT(n, 0u);
}

}  // namespace
