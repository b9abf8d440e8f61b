/*
 * Builds bubbles from a box, a shape name and an optional tail tip, then checks the supersampled
 * mask, its outline band, the page-resolution body and the pixels that reach a page. Pasting is
 * compared with a slow reference that paints a complete layer, reduces it and composites it, so
 * both must agree byte for byte. Random pages and seeds are fixed, which keeps runs repeatable.
 * Masks use local coordinates: subtract the bubble's origin from a page coordinate, then multiply
 * by the supersampling factor. Golden hashes pin the drawn shapes, and kept layers are held to the
 * result of direct pasting.
 */
#include "bubble_shapes/build_bubble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>

#include "bubble_shapes/bubble_text_box.h"
#include "raster/compose.h"
#include "raster/distance_transform.h"
#include "raster/reduce.h"

namespace {

using raster::Mask;
using raster::PointD;
using raster::Rgb;
using raster::RgbImage;
using shapes::BoxD;
using shapes::BubbleOptions;
using shapes::BuiltBubble;

// The default box spans x 500 to 799 and y 400 to 599 with its centre at (650, 500); the literal
// coordinates in the tests below rely on it.
BuiltBubble build(std::string_view shape, std::optional<PointD> tail = {}, BubbleOptions o = {},
                  BoxD box = {500, 400, 300, 200}) {
  return shapes::build_bubble(box, shape, tail, o);
}

// An empty style leaves the choice of tail to the shape, while a named style overrides it. The
// seed goes to the body, so two bubbles meant to be compared need the same one.
BubbleOptions with_style(const char* style, int64_t seed = 0) {
  BubbleOptions o;
  o.tail_style = style;
  o.body.seed = seed;
  return o;
}

// The layer exactly as described: line colour everywhere, fill inside the
// mask off the outline, alpha 255 on the mask; the circles on a second layer
// covering the whole local area. Reduced and composited by the raster helpers.
void reference_paste(RgbImage& page, const BuiltBubble& b, Rgb fill, Rgb line) {
  const int W = b.mask_ss.width(), H = b.mask_ss.height();
  raster::RgbaImage layer(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t* p = layer.at(x, y);
      // The outline picks the colour and the mask alone decides the alpha, so an outline pixel
      // outside the mask stays transparent.
      const bool in = b.mask_ss.get(x, y), edge = b.outline_ss.get(x, y);
      const Rgb c = in && !edge ? fill : line;
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = in ? 255 : 0;
    }
  // Placement is in page pixels, so the layer has to be reduced before it is pasted. At a factor
  // of 1 it already has page resolution.
  raster::paste_rgba(page, b.ss > 1 ? raster::reduce_box_alpha_weighted(layer, b.ss) : layer, b.origin.x, b.origin.y);
  // An absent list and an empty one paint the same: nothing beyond the body.
  if (!b.tail_circles || b.tail_circles->empty()) return;
  // The circles are pasted after the body, so they cover it where the two overlap.
  raster::RgbaImage circles(W, H);
  for (const shapes::Circle& c : *b.tail_circles) {
    // Filling comes first because the stroke lies inside the same radius and has to overwrite the
    // rim of the fill.
    raster::fill_ellipse(circles, c.x, c.y, c.r, c.r, {fill.r, fill.g, fill.b, 255});
    raster::stroke_ellipse_inside(circles, c.x, c.y, c.r, c.r, std::max(1, b.lw_ss), {line.r, line.g, line.b, 255});
  }
  raster::paste_rgba(page, b.ss > 1 ? raster::reduce_box_alpha_weighted(circles, b.ss) : circles, b.origin.x,
                     b.origin.y);
}

// The same seed gives the same page on each call. Noise makes a blend with a wrong weight or
// position show up where a flat colour could hide it.
RgbImage noisy_page(int w, int h, unsigned seed) {
  RgbImage page(w, h);
  std::mt19937 gen(seed);
  for (auto& v : page.bytes()) v = static_cast<uint8_t>(gen());
  return page;
}

// Hashes the bytes of the three masks in a fixed order. Sizes, origin and tail circles are left
// out. The start value, the multiplier and the order are all part of the golden numbers, so
// changing one of them invalidates every stored hash.
uint64_t fnv1a(const BuiltBubble& b) {
  uint64_t h = 1469598103934665603ull;
  auto eat = [&](const Mask& m) {
    // The product wraps modulo 2 to the 64th, which is well defined for unsigned integers.
    for (uint8_t v : m.bytes()) h = (h ^ v) * 1099511628211ull;
  };
  eat(b.mask_ss);
  eat(b.outline_ss);
  eat(b.body);
  return h;
}

TEST(BuildBubble, LocalAreaOfA300x200BoxAtTheDefaults) {
  const BuiltBubble b = build("normal");
  EXPECT_EQ(b.origin, (shapes::PointI{480, 380}));  // margin 3 + 8 + floor(200 * 0.105 * 0.45) = 20
  // The margin of 20 lies on both sides: 300 + 40 and 200 + 40. At factor 3 this gives the 1020 x
  // 720 masks checked below, while the body mask stays at page size.
  EXPECT_EQ(b.size, (shapes::SizeI{340, 240}));
  EXPECT_EQ(b.ss, 3);
  EXPECT_EQ(b.mask_ss.width(), 1020);
  EXPECT_EQ(b.mask_ss.height(), 720);
  EXPECT_EQ(b.body.width(), 340);
  EXPECT_EQ(b.box, (raster::BoxI{500, 400, 300, 200}));
  EXPECT_EQ(b.lw_ss, 9);
  EXPECT_EQ(b.shape, "normal");
  EXPECT_FALSE(b.tail_circles);
  // A larger lobe size widens the margin of every shape.
  BubbleOptions o;
  o.body.lobe_size = 0.3;
  EXPECT_EQ(build("normal", {}, o).origin, (shapes::PointI{500 - 38, 400 - 38}));  // 11 + floor(27)
}

// Each number is rounded by itself and the minimum is applied to the sizes. In the second case
// 11.5 goes to 12 and 0.5 to 0, while 3.5 and 4.5 both become 4; in the first, sizes 2 and 3 are
// raised to 4.
TEST(BuildBubble, BoxIsRoundedHalvesToEvenWithAMinimumOf4) {
  const struct {
    BoxD in;
    raster::BoxI out;
  } cases[] = {
      {{10.5, 0, 2, 3}, {10, 0, 4, 4}},
      {{11.5, 0.5, 3.5, 4.5}, {12, 0, 4, 4}},
      {{2.5, 3.5, 100.5, 51.5}, {2, 4, 100, 52}},
  };
  for (const auto& c : cases) EXPECT_EQ(build("oval", {}, {}, c.in).box, c.out) << c.in.x;
}

TEST(BuildBubble, TailWidensTheAreaAndTheCanvasClipsIt) {
  const BuiltBubble b = build("normal", PointD{650, 900});
  EXPECT_EQ(b.origin, (shapes::PointI{480, 380}));
  // The box alone would end at 600 + 20 = 620. The tip's row 900 pushes the end to 901 + 20 = 921,
  // so the height is 541. The tip's x lies within the box, so the width does not change.
  EXPECT_EQ(b.size, (shapes::SizeI{340, 901 + 20 - 380}));
  BubbleOptions clip;
  clip.canvas_size = shapes::SizeI{1000, 900};
  const BuiltBubble c = build("normal", PointD{650, 899.6}, clip);  // tip on the page's bottom row
  // The page ends at row 900, which cuts the tip's margin away and leaves 520 rows.
  EXPECT_EQ(c.size, (shapes::SizeI{340, 900 - 380}));
  // The clipped area must still contain tail pixels, not just have the right size.
  EXPECT_GT(c.mask_ss.count(), build("normal", {}, clip).mask_ss.count());
  // Clipping at the top-left never leaves the page.
  const BuiltBubble tl = build("normal", {}, clip, {5, 6, 100, 80});
  // The margin is 3 + 8 + floor(80 * 0.105 * 0.45) = 14 here, so the area would start at (-9, -8).
  // Moving the start to 0 does not shift the far edges, giving 119 x 100.
  EXPECT_EQ(tl.origin, (shapes::PointI{0, 0}));
  EXPECT_EQ(tl.size, (shapes::SizeI{5 + 100 + 3 + 8 + 3, 6 + 80 + 3 + 8 + 3}));
}

TEST(BuildBubble, OutlineIsTheExactDistanceBandOnEveryShapeAndTail) {
  for (std::string_view shape : shapes::SHAPES)
    for (const char* style : {"", "triangle", "bubbles"}) {
      // The empty style stands for no tail at all in this loop, so it passes no tip.
      const std::optional<PointD> tip = *style ? std::optional<PointD>(PointD{420, 700}) : std::nullopt;
      const BuiltBubble b = build(shape, tip, with_style(style, 9));
      // Gives each pixel's squared distance to the nearest pixel outside the mask. Squares are
      // integers, so the comparison below needs no rounding.
      const auto d2 = raster::squared_distance_to(b.mask_ss, false, false);
      size_t wrong = 0;
      for (size_t i = 0; i < d2.size(); ++i) {
        // The line is 9 supersampled pixels wide, hence the limit 9 * 9 = 81. A pixel belongs to
        // the outline when it is in the mask and no farther than that from the outside.
        const bool want = b.mask_ss.data()[i] && d2[i] <= 81;
        wrong += want != (b.outline_ss.data()[i] != 0);
      }
      EXPECT_EQ(wrong, 0u) << shape << " " << style;
      // Without this an empty mask with an empty outline would pass the comparison above.
      EXPECT_GT(b.outline_ss.count(), 0u);
    }
}

TEST(BuildBubble, OutlineIsNineSupersampledPixelsAcrossAStraightSide) {
  const BuiltBubble b = build("narration");
  const int row = 360, left = 60;  // the body box starts at local x = 20 * 3
  // Column 59 is the nearest outside pixel, so column 60 is at distance 1 and column 68 at
  // distance 9. Column 69 is at distance 10 and is already fill.
  for (int x = left - 1; x <= left + 10; ++x) {
    EXPECT_EQ(b.mask_ss.get(x, row), x >= left) << x;
    EXPECT_EQ(b.outline_ss.get(x, row), x >= left && x < left + 9) << x;
  }
}

TEST(BuildBubble, CircleTailLeavesTheMaskAloneAndStylesAreChosen) {
  // Equal areas matter because the masks are compared whole below; a tip that widened the area
  // would change their dimensions.
  const PointD tip{503, 403};  // in the box corner, outside the body: the same local area
  const BuiltBubble plain = build("thought", {}, with_style("", 4));
  const BuiltBubble circles = build("thought", tip, with_style("", 4));  // thought defaults to circles
  ASSERT_TRUE(circles.tail_circles);
  EXPECT_EQ(circles.tail_circles->size(), 3u);
  EXPECT_EQ(circles.mask_ss, plain.mask_ss);
  EXPECT_EQ(circles.outline_ss, plain.outline_ss);

  const BuiltBubble tri = build("thought", tip, with_style("triangle", 4));
  EXPECT_FALSE(tri.tail_circles);
  // A triangle is merged into the mask, unlike circles, which are kept as a separate list.
  EXPECT_GT(tri.mask_ss.count(), plain.mask_ss.count());
  EXPECT_EQ(tri.body, plain.body);  // the page-resolution body never holds the tail

  // A named style wins over the shape's own choice, and the next line shows that an unknown name
  // is drawn as a triangle and not refused.
  EXPECT_TRUE(build("normal", tip, with_style("bubbles")).tail_circles);
  EXPECT_EQ(build("normal", tip, with_style("zigzag")).mask_ss, build("normal", tip, with_style("triangle")).mask_ss);
  // A circle tail without an axis is an empty list, not absent.
  const BuiltBubble inside = build("normal", PointD{600, 450}, with_style("bubbles"));
  ASSERT_TRUE(inside.tail_circles);
  EXPECT_TRUE(inside.tail_circles->empty());
}

TEST(BuildBubble, BodyIsPointSampledAtPageResolution) {
  const BuiltBubble b = build("shout", PointD{420, 700}, with_style("", 3));
  // The body is drawn again by itself at supersampled size, because the bubble's own mask also
  // holds the triangle or other tail.
  Mask body_ss(b.mask_ss.width(), b.mask_ss.height());
  shapes::BodyParams p;
  p.seed = 3;
  // The box is moved into local coordinates and scaled by 3, so 300 x 200 becomes 900 x 600. The
  // seed has to match the bubble's or the outlines would differ.
  shapes::_draw_body(body_ss, {(500 - b.origin.x) * 3, (400 - b.origin.y) * 3, 900, 600}, "shout", p, 1);
  // Page pixel (x, y) takes the value at (3x, 3y), the top-left sample of its block, and not a
  // majority or mean of the nine samples.
  for (int y = 0; y < b.size.h; ++y)
    for (int x = 0; x < b.size.w; ++x) ASSERT_EQ(b.body.get(x, y), body_ss.get(x * 3, y * 3)) << x << "," << y;
}

TEST(BuildBubble, TheCanvasEdgeIsNotAnOutline) {
  BubbleOptions clip;
  clip.canvas_size = shapes::SizeI{1000, 1000};
  // The box runs from x = -100 to 200, so the page's left edge cuts through the body.
  const BuiltBubble b = build("normal", {}, clip, {-100, 300, 300, 200});
  EXPECT_EQ(b.origin.x, 0);
  const int mid = (400 - b.origin.y) * 3;
  // Column 0 is inside the mask but not in the outline: the cut edge does not count as the
  // outside, so no line is drawn along the page border.
  EXPECT_TRUE(b.mask_ss.get(0, mid));
  EXPECT_FALSE(b.outline_ss.get(0, mid));
  // A bubble entirely off the page has an empty one-pixel-wide area and paints nothing.
  const BuiltBubble off = build("thought", {}, clip, {2000, 300, 300, 200});
  EXPECT_EQ(off.size.w, 1);
  EXPECT_EQ(off.mask_ss.count(), 0u);
  EXPECT_EQ(off.body.count(), 0u);
  RgbImage page = noisy_page(1000, 1000, 3);
  const RgbImage before = page;
  shapes::paste_bubble(page, off);
  EXPECT_EQ(page, before);
}

TEST(BuildBubble, RebuildingInARecycledBubbleGivesTheSameBubble) {
  const PointD tip{420, 700};
  // The recycled bubble is larger and has circles, so stale pixels, old dimensions or a leftover
  // circle list would show in the smaller result.
  BuiltBubble old = build("thought", tip, with_style("bubbles", 8), {100, 100, 600, 500});  // larger, with circles
  for (const char* shape : {"shout", "normal"}) {
    const BuiltBubble fresh = build(shape, tip, with_style("triangle", 8));
    // The old bubble is given up here and must not be read until it is assigned again at the end
    // of the loop. The second round therefore recycles the result of the first.
    BuiltBubble again = shapes::rebuild_bubble(std::move(old), {500, 400, 300, 200}, shape, tip, with_style("triangle", 8));
    EXPECT_EQ(again.mask_ss, fresh.mask_ss) << shape;
    EXPECT_EQ(again.outline_ss, fresh.outline_ss) << shape;
    EXPECT_EQ(again.body, fresh.body) << shape;
    EXPECT_EQ(again.origin, fresh.origin);
    EXPECT_EQ(again.size, fresh.size);
    EXPECT_EQ(again.shape, shape);
    EXPECT_FALSE(again.tail_circles);
    old = std::move(again);
  }
}

TEST(BuildBubble, RefusesBadInput) {
  // The message is checked as well as the type, so the exception is caught by hand; FAIL covers
  // the case where nothing is thrown.
  try {
    build("cloud");
    FAIL();
  } catch (const shapes::UnknownShapeError& e) {
    EXPECT_STREQ(e.what(), "未知のフキダシ形状: cloud");
  }
  EXPECT_THROW(build("normal", {}, {}, {NAN, 0, 10, 10}), std::invalid_argument);
  EXPECT_THROW(build("normal", PointD{0, INFINITY}), std::invalid_argument);
  BubbleOptions bad;
  bad.body.lobe_size = NAN;
  EXPECT_THROW(build("thought", {}, bad), std::invalid_argument);
  // These sizes are finite, so they are refused for their extent, with a different exception type
  // than the non-finite values above.
  EXPECT_THROW(build("normal", {}, {}, {0, 0, 1e8, 1e8}), std::length_error);
  // Small line widths and factors are raised to 1.
  BubbleOptions thin;
  thin.line_width = 0.2;
  thin.ss = 0;
  const BuiltBubble t = build("normal", {}, thin);
  EXPECT_EQ(t.ss, 1);
  EXPECT_EQ(t.lw_ss, 1);
}

TEST(PasteBubble, FillInsideLineOnTheRimAndOnlyLineMixedWithThePage) {
  // Each colour owns one channel: green is the page, blue the fill and red the line. A pixel's
  // bytes then tell which of the three went into it.
  const Rgb page_colour{0, 200, 0}, fill{0, 0, 200}, line{200, 0, 0};
  for (std::string_view shape : shapes::SHAPES) {
    const BuiltBubble b = build(shape, PointD{420, 700}, with_style("triangle", 2));
    RgbImage page(1000, 1000);
    for (size_t i = 0; i < page.byte_count(); i += 3) page.data()[i + 1] = 200;
    shapes::paste_bubble(page, b, fill, line);
    for (int y = 0; y < 1000; ++y)
      for (int x = 0; x < 1000; ++x) {
        const uint8_t* p = page.at(x, y);
        // A green value strictly between 0 and 200 means that the page shows through partly, and
        // such a pixel may hold line colour but no blue.
        if (p[1] != 0 && p[1] != 200) {
          ASSERT_EQ(p[2], 0) << shape << " partly covered pixel mixes fill at " << x << "," << y;
        }
        // The converse rule: wherever any fill is present, the page must be covered completely.
        if (p[2] != 0) {
          ASSERT_EQ(p[1], 0) << shape << " fill over page at " << x << "," << y;
        }
      }
    EXPECT_EQ(Rgb(page.at(650, 500)[0], page.at(650, 500)[1], page.at(650, 500)[2]), fill) << shape;
    EXPECT_EQ(Rgb(page.at(100, 100)[0], page.at(100, 100)[1], page.at(100, 100)[2]), page_colour) << shape;
  }
  // On a straight side the line is exactly three page pixels, then the fill.
  const BuiltBubble n = build("narration");
  // The box covers columns 500 to 799. The line takes 500 to 502, fill starts at 503, and column
  // 800 is untouched page.
  RgbImage page(1000, 1000, 255);
  shapes::paste_bubble(page, n, fill, line);
  auto at = [&](int x) { return Rgb{page.at(x, 500)[0], page.at(x, 500)[1], page.at(x, 500)[2]}; };
  EXPECT_EQ(at(499), (Rgb{255, 255, 255}));
  EXPECT_EQ(at(500), line);
  EXPECT_EQ(at(502), line);
  EXPECT_EQ(at(503), fill);
  EXPECT_EQ(at(799), line);
  EXPECT_EQ(at(800), (Rgb{255, 255, 255}));
}

TEST(PasteBubble, EqualsReducingAndCompositingTheFullLayer) {
  struct Case {
    const char* shape;
    const char* style;
    int ss;
    BoxD box;
  };
  const Case cases[] = {
      {"thought", "bubbles", 3, {500, 400, 300, 200}},
      {"shout", "triangle", 3, {500, 400, 300, 200}},
      {"oval", "bubbles", 2, {500, 400, 301, 203}},  // even factor: halves in the means
      {"normal", "triangle", 1, {500, 400, 300, 200}},
      {"thought", "bubbles", 4, {-60, -40, 200, 150}},  // reaching past the page's top-left
  };
  for (const Case& c : cases) {
    BubbleOptions o = with_style(c.style, 11);
    o.ss = c.ss;
    // The tip is placed 50 left of the box and 80 below it, so it follows each case's box. For the
    // last case that is (-110, 190), beyond the page's left edge.
    const BuiltBubble b = shapes::build_bubble(c.box, c.shape, PointD{c.box.x - 50, c.box.y + c.box.h + 80}, o);
    RgbImage ours = noisy_page(1000, 900, 5), ref = ours;
    shapes::paste_bubble(ours, b, {250, 240, 230}, {30, 20, 10});
    reference_paste(ref, b, {250, 240, 230}, {30, 20, 10});
    EXPECT_EQ(ours, ref) << c.shape << " ss" << c.ss;
  }
}

TEST(PasteBubble, MasksFilledInByHandCountAnyNonZeroByteAndOutlineOnlyInside) {
  const BuiltBubble b = build("thought", PointD{420, 700}, with_style("triangle", 6));
  BuiltBubble odd = b;
  for (auto& v : odd.mask_ss.bytes()) v = v ? 255 : 0;
  // Stray outline beyond the mask is transparent like the rest of the outside.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) odd.outline_ss.set(x, y, true);
  // Runs after the stray pixels are set, so those also carry 7. The result must match the bubble
  // with its original bytes.
  for (auto& v : odd.outline_ss.bytes()) v = v ? 7 : 0;
  RgbImage want = noisy_page(1000, 900, 8), got = want;
  shapes::paste_bubble(want, b, {250, 240, 230}, {30, 20, 10});
  shapes::paste_bubble(got, odd, {250, 240, 230}, {30, 20, 10});
  EXPECT_EQ(got, want);
}

TEST(PasteBubble, OneFoldSupersamplingPaintsOnlyFillAndLine) {
  BubbleOptions o;
  o.ss = 1;
  const BuiltBubble b = build("thought", PointD{420, 700}, o);
  // Page, fill and line are 128, 255 and 0, so any other byte would reveal blending at an edge.
  RgbImage page(1000, 1000, 128);
  shapes::paste_bubble(page, b, {255, 255, 255}, {0, 0, 0});
  for (size_t i = 0; i < page.byte_count(); ++i) ASSERT_TRUE(page.data()[i] == 0 || page.data()[i] == 128 || page.data()[i] == 255);
}

TEST(DrawBubble, BuildsWithThePageSizeOrReusesABuiltBubble) {
  RgbImage page(900, 800, 200);
  const raster::BoxI tb = shapes::draw_bubble(page, {500, 400, 300, 200}, "oval", PointD{450, 790});
  BubbleOptions clip;
  // Drawing on a page clips to that page, so the bubble built for comparison needs the same canvas
  // size. The tip at row 790 with its margin would otherwise reach past row 800.
  clip.canvas_size = shapes::SizeI{900, 800};
  const BuiltBubble b = build("oval", PointD{450, 790}, clip);
  EXPECT_EQ(tb, shapes::adjust_text_box(shapes::text_box(b)));
  RgbImage again(900, 800, 200);
  shapes::paste_bubble(again, b);
  EXPECT_EQ(page, again);

  // With a built bubble the box and shape given are ignored.
  RgbImage reused(900, 800, 200);
  shapes::TextPlacement tp;
  tp.text_scale = 1.2;
  tp.text_dx = 5;
  const raster::BoxI tb2 =
      shapes::draw_bubble(reused, {0, 0, 10, 10}, "shout", std::nullopt, {}, {255, 255, 255}, {20, 20, 20}, tp, &b);
  // The text placement moves and scales the returned box without affecting the painted pixels.
  EXPECT_EQ(reused, again);
  EXPECT_EQ(tb2, shapes::adjust_text_box(shapes::text_box(b), 1.2, 5, 0));
}

// Stored records keep only a bubble's parameters and seed: these outlines must
// never change. A failure here means saved pages would replay differently.
TEST(BuildBubble, OutlinesAreStableAcrossVersions) {
  struct Golden {
    const char* shape;
    const char* style;
    int64_t seed;
    uint64_t hash;
  };
  const Golden golden[] = {
      {"normal", "triangle", 0, 9947302504655660922ull},
      {"oval", "triangle", 0, 14626350680941880393ull},
      {"thought", "bubbles", 20240601, 13750100911132368979ull},
      {"shout", "triangle", 987654321, 12617199371982054382ull},
      {"narration", "", 0, 8342349412695064329ull},
  };
  for (const Golden& g : golden) {
    const std::optional<PointD> tip = *g.style ? std::optional<PointD>(PointD{437.5, 688.25}) : std::nullopt;
    // The fractional box and tip bring coordinate rounding into the hashed result. For the circle
    // tail the hash covers the body masks, not the circles themselves.
    EXPECT_EQ(fnv1a(build(g.shape, tip, with_style(g.style, g.seed), {503.5, 401, 287, 173})), g.hash) << g.shape;
  }
}

}  // namespace

namespace {

// Kept layers composite to exactly what paste_bubble gives, with either tail
// style, on a patterned page, clipped at its edges or not.
TEST(BubbleLayers, CompositeExactlyAsPasteBubble) {
  std::mt19937 rng(17);
  RgbImage page(260, 180);
  for (size_t i = 0; i < page.byte_count(); ++i) page.data()[i] = static_cast<uint8_t>(rng());
  struct Case {
    const char* shape;
    BoxD box;
    PointD tail;
    std::optional<shapes::SizeI> canvas;
  };
  const Case cases[] = {{"oval", {40, 30, 120, 80}, {90, 170}, shapes::SizeI{260, 180}},
                        {"thought", {60, 20, 110, 90}, {200, 160}, shapes::SizeI{260, 180}},
                        {"shout", {-30, -20, 120, 90}, {150, 150}, std::nullopt},  // past the corner, unclipped
                        {"normal", {180, 100, 120, 100}, {20, 170}, shapes::SizeI{260, 180}}};
  // Declared outside the loop so that each case writes into storage left by the one before;
  // remains of a larger layer would spoil the next comparison.
  shapes::BubbleLayers layers;
  for (const Case& c : cases) {
    BubbleOptions o;
    o.canvas_size = c.canvas;
    o.body.seed = 3;
    // Compared as a string, since comparing the two character pointers would not compare their
    // text.
    if (std::string(c.shape) == "thought") o.tail_style = "bubbles";
    const BuiltBubble b = shapes::build_bubble(c.box, c.shape, c.tail, o);
    RgbImage expected = page, got = page;
    shapes::paste_bubble(expected, b, {250, 240, 230}, {10, 20, 30});
    shapes::make_layers(b, {250, 240, 230}, {10, 20, 30}, layers);  // the storage of the last case is reused
    shapes::paste_layers(got, layers);
    EXPECT_EQ(got, expected) << c.shape;
    // Guards against both ways of pasting doing nothing and so agreeing.
    EXPECT_NE(got, page) << c.shape;

    // As one layer: the circles stacked over the body, cropped to its pixels.
    const raster::PlacedLayer one = shapes::bubble_layer(b, {250, 240, 230}, {10, 20, 30});
    ASSERT_FALSE(one.pixels.empty());
    // The opaque or partly opaque pixels must reach all four sides, so the crop leaves no empty
    // border.
    EXPECT_EQ(raster::alpha_bounds(one.pixels), (raster::Bounds{0, 0, one.pixels.width(), one.pixels.height()}));
    RgbImage stacked = page;
    raster::composite(stacked, one);
    int worst = 0;
    for (size_t i = 0; i < page.byte_count(); ++i)
      worst = std::max(worst, std::abs(int{stacked.data()[i]} - int{expected.data()[i]}));
    // Merging circles and body before they meet the page rounds at different steps than pasting
    // them in turn, so one level of difference per byte is allowed.
    EXPECT_LE(worst, 1) << c.shape;
    if (!layers.circles.empty()) continue;
    EXPECT_EQ(stacked, expected) << c.shape;  // nothing overlaps: exactly the same
  }
}

}  // namespace
