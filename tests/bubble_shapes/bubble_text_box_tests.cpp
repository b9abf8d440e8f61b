/*
 * Checks where text may go inside a bubble body. Most expectations come from searched_at, which
 * thins the body mask, runs the inscribed-rectangle search on it and scales the answer back to
 * page pixels; text_box must choose the same step and ratios to match. Masks use local coordinates
 * while boxes use page coordinates, and a bubble's origin is the difference between them. The last
 * test runs complete bubbles from build_bubble through the same call.
 */
#include "bubble_shapes/bubble_text_box.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "raster/draw.h"
#include "typeset_bubbles/region_text_box.h"

namespace {

using raster::BoxI;
using raster::Mask;
using shapes::BuiltBubble;

// A built bubble holding only what text_box reads: an elliptic body of
// bw x bh page pixels at (ox, oy) inside a local area at origin (100, 50).
BuiltBubble elliptic_body(int bw, int bh, int ox = 7, int oy = 5, const char* shape = "oval") {
  BuiltBubble b;
  b.origin = {100, 50};
  // The area is larger than the body on all sides, so a search that starts at the mask's corner
  // instead of the body box gives a different answer.
  b.size = {bw + ox + 9, bh + oy + 9};
  b.body = Mask(b.size.w, b.size.h);
  raster::fill_ellipse(b.body, ox + bw / 2.0, oy + bh / 2.0, bw / 2.0, bh / 2.0, {1});
  b.box = {100 + ox, 50 + oy, bw, bh};
  b.shape = shape;
  return b;
}

// What text_box must return when it searches every step-th cell.
BoxI searched_at(const BuiltBubble& b, int step, int ox, int oy, int bw, int bh, double close, double inset) {
  // Rounds up so a partial last cell is kept: 181 pixels at step 2 give 91 columns, the last one
  // sampling offset 180.
  const int mw = (bw + step - 1) / step, mh = (bh + step - 1) / step;
  Mask sub(mw, mh);
  for (int j = 0; j < mh; ++j)
    for (int i = 0; i < mw; ++i) sub.set(i, j, b.body.get(ox + i * step, oy + j * step));
  const typeset::InscribedRect r = typeset::text_box_from_mask(sub, close, inset);
  // A negative left or top counts as 0; cells are then multiplied back into pixels.
  return {b.origin.x + ox + std::max(0, r.left) * step, b.origin.y + oy + std::max(0, r.top) * step, r.width * step,
          r.height * step};
}

TEST(TextBox, LongBodiesAreSearchedAtACoarserStep) {
  // The step is the longer side divided by 180, rounded up: 540 gives 3 and 541 gives 4.
  const struct {
    int bw, step;
  } cases[] = {{180, 1}, {181, 2}, {540, 3}, {541, 4}};
  for (const auto& c : cases) {
    const BuiltBubble b = elliptic_body(c.bw, 150);
    const BoxI got = shapes::text_box(b);
    EXPECT_EQ(got, searched_at(b, c.step, 7, 5, c.bw, 150, 0.13, 0.055)) << c.bw;
    // The next coarser step must give another box, or the check above would prove nothing about
    // the step.
    EXPECT_NE(got, searched_at(b, c.step + 1, 7, 5, c.bw, 150, 0.13, 0.055)) << c.bw;
  }
  // A larger cap searches finer.
  const BuiltBubble b = elliptic_body(540, 150);
  EXPECT_EQ(shapes::text_box(b, std::nullopt, std::nullopt, 600), searched_at(b, 1, 7, 5, 540, 150, 0.13, 0.055));
  // Adding the width to this cap would overflow an int, yet the step must still come out as 1.
  EXPECT_EQ(shapes::text_box(b, std::nullopt, std::nullopt, INT_MAX), searched_at(b, 1, 7, 5, 540, 150, 0.13, 0.055));
  EXPECT_EQ(shapes::text_box(b, std::nullopt, std::nullopt, 0), shapes::_fallback_box(b));  // step 540: one cell
}

TEST(TextBox, RatiosComeFromTheShapeUnlessGiven) {
  const BuiltBubble b = elliptic_body(150, 100, 7, 5, "thought");
  EXPECT_EQ(shapes::text_box(b), searched_at(b, 1, 7, 5, 150, 100, 0.17, 0.045));
  // text_box takes the inset before the closing ratio, while searched_at takes them the other way
  // round. Giving only 0.1 replaces the inset and keeps 0.17 from the table.
  EXPECT_EQ(shapes::text_box(b, 0.1), searched_at(b, 1, 7, 5, 150, 100, 0.17, 0.1));
  EXPECT_EQ(shapes::text_box(b, 0.1, 0.02), searched_at(b, 1, 7, 5, 150, 100, 0.02, 0.1));
  const BuiltBubble odd = elliptic_body(150, 100, 7, 5, "blob");  // outside the table: the "normal" row
  EXPECT_EQ(shapes::text_box(odd), searched_at(odd, 1, 7, 5, 150, 100, 0.13, 0.075));
}

TEST(TextBox, FallsBackToTheMiddleOfTheBodyBox) {
  BuiltBubble empty;
  empty.origin = {80, 30};
  empty.size = {340, 240};
  empty.body = Mask(340, 240);
  empty.box = {100, 50, 300, 200};
  empty.shape = "normal";
  // The fallback is 60% of the body box, centred: 300 · 0.6 = 180 wide, starting at 100 + 60 =
  // 160.
  EXPECT_EQ(shapes::text_box(empty), (BoxI{160, 90, 180, 120}));
  EXPECT_EQ(shapes::_fallback_box(empty), (BoxI{160, 90, 180, 120}));
  // Under 8 cells on a side after subsampling: the fallback too.
  const BuiltBubble thin = elliptic_body(60, 7);
  EXPECT_EQ(shapes::text_box(thin), shapes::_fallback_box(thin));
  const BuiltBubble coarse = elliptic_body(1000, 40);  // step 6 leaves 7 rows
  EXPECT_EQ(shapes::text_box(coarse), shapes::_fallback_box(coarse));
}

TEST(TextBox, AdjustScalesAboutTheCentreWithHalvesToEven) {
  // Sizes are rounded before the position: 101 · 1.05 becomes 106, and 60.5 - 53 = 7.5 rounds to
  // 8. Sides never fall below 8, so scale 0.01 gives an 8-pixel box at 50 - 4 = 46. A NaN scale
  // acts as 1 and an infinite shift as 0.
  const struct {
    BoxI in;
    double scale, dx, dy;
    std::optional<double> scale_y;
    BoxI out;
  } cases[] = {
      {{10, 10, 101, 101}, 1.05, 0, 0, {}, {8, 8, 106, 106}},
      {{11, 11, 101, 101}, 1.05, 0, 0, {}, {8, 8, 106, 106}},  // 7.5 and 8.5 both round to 8
      {{10, 10, 4, 4}, 1, 0, 0, {}, {8, 8, 8, 8}},
      {{10, 10, 100, 60}, 1, 3, -2, {}, {13, 8, 100, 60}},
      {{0, 0, 100, 100}, 1.5, 0, 0, 0.5, {-25, 25, 150, 50}},
      {{0, 0, 100, 100}, 0.01, 0, 0, {}, {46, 46, 8, 8}},
      {{10, 20, 30, 40}, NAN, INFINITY, 0, {}, {10, 20, 30, 40}},
  };
  for (const auto& c : cases) EXPECT_EQ(shapes::adjust_text_box(c.in, c.scale, c.dx, c.dy, c.scale_y), c.out) << c.in.x << " " << c.scale;
}

bool inside_body(const BuiltBubble& b, const BoxI& t) {
  for (int y = t.y; y < t.y + t.h; ++y)
    for (int x = t.x; x < t.x + t.w; ++x) {
      const int lx = x - b.origin.x, ly = y - b.origin.y;
      // The bounds are tested first, so get is asked only about pixels within the mask.
      if (!b.body.contains(lx, ly) || !b.body.get(lx, ly)) return false;
    }
  return true;
}

TEST(TextBox, BuiltBubblesGetABoxInsideTheBodyWhateverTheTail) {
  for (std::string_view shape : shapes::SHAPES) {
    shapes::BubbleOptions o;
    o.body.seed = 42;
    const shapes::BoxD box{500, 400, 300, 200};
    const BuiltBubble plain = shapes::build_bubble(box, shape, std::nullopt, o);
    const BoxI t = shapes::text_box(plain);
    EXPECT_TRUE(inside_body(plain, t)) << shape;
    // An empty box would pass inside_body without testing a pixel, so the area must also reach a
    // fifth of the body box, 12000 pixels.
    EXPECT_GE(t.w * t.h, 300 * 200 / 5) << shape;
    for (const char* style : {"triangle", "bubbles"}) {
      o.tail_style = style;
      // The tail tip lies left of the box and 120 pixels below its bottom edge at 600, so the tail
      // changes the bubble's outline but must not move the text.
      const BuiltBubble tailed = shapes::build_bubble(box, shape, raster::PointD{380, 720}, o);
      EXPECT_EQ(shapes::text_box(tailed), t) << shape << " " << style;
    }
  }
}

}  // namespace
