#include "typeset_bubbles/bubble_pick.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "raster/fill_holes.h"
#include "raster/labeling.h"
#include "raster/mask_ops.h"
#include "typeset_bubbles/erase.h"

namespace {

using raster::Mask;
using raster::Rgb;
using raster::RgbImage;
using typeset::BubblePick;

void paint(RgbImage& img, int x0, int y0, int x1, int y1, Rgb c) {  // inclusive ends
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = c.r, p[1] = c.g, p[2] = c.b;
    }
}

constexpr Rgb kDark{30, 30, 30};
constexpr Rgb kPaper{250, 248, 240};

// A 200 x 150 page: light margin, a black panel frame, dark artwork inside
// the panel, and an oval bubble (outline 2 px) with three letter strokes.
struct BubblePage {
  RgbImage img{200, 150, 235};
  Mask interior{200, 150};  // the bubble's light inside, strokes included
  BubblePage() {
    paint(img, 10, 10, 189, 139, {0, 0, 0});
    paint(img, 13, 13, 186, 136, {70, 60, 60});
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 200; ++x) {
        const double u = (x - 80) / 50.0, v = (y - 70) / 32.0;
        const double uo = (x - 80) / 52.0, vo = (y - 70) / 34.0;
        if (u * u + v * v <= 1.0) {
          paint(img, x, y, x, y, kPaper);
          interior.set(x, y, true);
        } else if (uo * uo + vo * vo <= 1.0) {
          paint(img, x, y, x, y, {10, 10, 10});
        }
      }
    for (int sx : {60, 75, 90}) paint(img, sx, 55, sx + 4, 85, kDark);  // 5 px wide strokes
  }
};

TEST(BubblePick, ClickInsideGivesTheInteriorWithItsLettering) {
  const BubblePage page;
  const BubblePick p = typeset::bubble_mask_at(page.img, 45.7, 70.2);
  ASSERT_TRUE(p.mask) << p.reason;
  EXPECT_TRUE(p.reason.empty());
  EXPECT_EQ(*p.mask, page.interior);
  EXPECT_EQ(p.bounds, *raster::true_bounds(page.interior));
  EXPECT_EQ(p.area, static_cast<long long>(page.interior.count()));
  // Erasing the mask removes the old lettering.
  const RgbImage erased = typeset::erase_area(page.img, &*p.mask, std::nullopt, kPaper);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 200; ++x)
      if (page.interior.get(x, y)) {
        ASSERT_EQ(erased.at(x, y)[0], kPaper.r);
      }
}

TEST(BubblePick, ClickOnAStrokeSnapsToTheBubble) {
  const BubblePage page;
  // The middle of a 5 px stroke: the nearest light pixel is 3 px away.
  const BubblePick p = typeset::bubble_mask_at(page.img, 77, 70);
  ASSERT_TRUE(p.mask) << p.reason;
  EXPECT_EQ(*p.mask, page.interior);
}

TEST(BubblePick, RefusalsAndTheirTexts) {
  const BubblePage page;
  struct Case {
    double x, y;
    const char* reason;
  } cases[] = {
      {-1, 10, typeset::kPickOutsideImage},
      {200, 10, typeset::kPickOutsideImage},
      {10, 150, typeset::kPickOutsideImage},
      {std::numeric_limits<double>::quiet_NaN(), 10, typeset::kPickOutsideImage},
      {1e300, 10, typeset::kPickOutsideImage},
      {160, 120, typeset::kPickNoLightPixel},  // dark artwork wider than the window
      {3, 3, typeset::kPickWholePage},         // the margin, about 22 % of the page
  };
  for (const Case& c : cases) {
    const BubblePick p = typeset::bubble_mask_at(page.img, c.x, c.y);
    EXPECT_FALSE(p.mask) << c.x << "," << c.y;
    EXPECT_EQ(p.reason, c.reason) << c.x << "," << c.y;
  }
  EXPECT_EQ(std::string(typeset::kPickNoLightPixel), "白い部分をクリックしてください（文字の線の上は拾えません）");
  EXPECT_EQ(std::string(typeset::kPickWholePage),
            "ページ全体を拾いました。もっと内側をクリックするか、⬛ドラッグで囲ってください");
  EXPECT_EQ(std::string(typeset::kPickTooSmall), "領域が小さすぎます。もう少し広い白い場所をクリックしてください");
  EXPECT_EQ(std::string(typeset::kPickTooLarge), "拾った領域が大きすぎます。⬛ドラッグで囲ってください");
  EXPECT_EQ(std::string(typeset::kPickOutsideImage), "画像の外です");
  // Integer parts: 199.9 is column 199, inside.
  EXPECT_NE(typeset::bubble_mask_at(page.img, 199.9, 3).reason, typeset::kPickOutsideImage);
}

// One light rectangle (inclusive corners) on a dark 100 x 80 page, clicked in
// its middle: the page guard comes before the area tests.
TEST(BubblePick, PageGuardThenAreaLimits) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    const char* reason;  // empty: accepted
  } cases[] = {
      {"three edges within two pixels", 1, 1, 98, 20, typeset::kPickWholePage},
      {"two edges, under a quarter", 0, 0, 30, 20, ""},
      {"90 % of both sides", 2, 2, 92, 74, typeset::kPickWholePage},
      {"90 % of the width only", 3, 30, 95, 44, ""},
      {"two edges, over a quarter", 0, 0, 50, 39, typeset::kPickTooLarge},
      {"exactly a quarter", 10, 10, 59, 49, ""},
      {"300 pixels", 40, 30, 59, 44, typeset::kPickTooSmall},
      {"399 pixels", 40, 30, 58, 50, typeset::kPickTooSmall},
      {"400 pixels", 40, 30, 59, 49, ""},
      {"small but on three edges", 0, 0, 99, 1, typeset::kPickWholePage},
  };
  for (const Case& c : cases) {
    RgbImage img(100, 80, 20);
    paint(img, c.x0, c.y0, c.x1, c.y1, {255, 255, 255});
    const BubblePick p = typeset::bubble_mask_at(img, (c.x0 + c.x1) / 2, (c.y0 + c.y1) / 2);
    EXPECT_EQ(p.reason, c.reason) << c.name;
    EXPECT_EQ(p.mask.has_value(), *c.reason == '\0') << c.name;
    if (p.mask) {
      EXPECT_EQ(p.area, static_cast<long long>((c.x1 - c.x0 + 1) * (c.y1 - c.y0 + 1))) << c.name;
    }
  }
}

TEST(BubblePick, LightThresholdIsStrict) {
  RgbImage img(100, 100, 0);
  paint(img, 10, 10, 49, 49, {151, 200, 151});
  EXPECT_TRUE(typeset::bubble_mask_at(img, 30, 30).mask);
  paint(img, 10, 10, 49, 49, {150, 255, 255});
  EXPECT_EQ(typeset::bubble_mask_at(img, 30, 30).reason, typeset::kPickNoLightPixel);
}

// Two light blocks either side of a dark bar 7 px wide; the click is on the
// bar, and the window (radius 6) holds 3 columns x 13 rows of each block.
TEST(BubblePick, SnappingTieGoesToTheComponentFirstInPageScanOrder) {
  auto page = [](int left_top, int right_top, int right_x1) {
    RgbImage img(120, 100, 20);
    paint(img, 30, left_top, 46, 70, {255, 255, 255});
    paint(img, 54, right_top, right_x1, 70, {255, 255, 255});
    return img;
  };
  // Equal counts: the right block starts higher, so its first pixel comes
  // first although the window's own scan meets the left block first.
  BubblePick p = typeset::bubble_mask_at(page(40, 20, 70), 50, 50);
  ASSERT_TRUE(p.mask) << p.reason;
  EXPECT_EQ(p.bounds, (raster::Bounds{54, 20, 71, 71}));
  p = typeset::bubble_mask_at(page(20, 40, 70), 50, 50);
  ASSERT_TRUE(p.mask) << p.reason;
  EXPECT_EQ(p.bounds, (raster::Bounds{30, 20, 47, 71}));
  // More pixels in the window beat an earlier first pixel.
  RgbImage img = page(40, 20, 70);
  paint(img, 53, 20, 53, 70, {255, 255, 255});
  p = typeset::bubble_mask_at(img, 49, 50);
  ASSERT_TRUE(p.mask) << p.reason;
  EXPECT_EQ(p.bounds, (raster::Bounds{30, 40, 47, 71}));
  EXPECT_EQ(p.mask->count(), 17u * 31u);  // the loser leaves no trace
}

// The pick as a labelling of the whole page would make it, step by step.
BubblePick reference_pick(const RgbImage& img, double x, double y, int thresh, double ratio, int min_area,
                          int snap) {
  const int W = img.width(), H = img.height();
  BubblePick out;
  const int cx = static_cast<int>(std::trunc(x)), cy = static_cast<int>(std::trunc(y));
  if (cx < 0 || cy < 0 || cx >= W || cy >= H) return out.reason = typeset::kPickOutsideImage, out;
  Mask light(W, H);
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      const uint8_t* p = img.at(px, py);
      light.set(px, py, std::min({p[0], p[1], p[2]}) > thresh);
    }
  const raster::Labels lab = raster::label_components_4(light);
  int k = lab.at(cx, cy);
  if (k == 0) {
    std::vector<int> n(static_cast<size_t>(lab.count) + 1, 0);
    for (int py = std::max(0, cy - snap); py <= std::min(H - 1, cy + snap); ++py)
      for (int px = std::max(0, cx - snap); px <= std::min(W - 1, cx + snap); ++px) ++n[static_cast<size_t>(lab.at(px, py))];
    for (int l = 1; l <= lab.count; ++l)
      if (n[static_cast<size_t>(l)] > (k ? n[static_cast<size_t>(k)] : 0)) k = l;
    if (k == 0) return out.reason = typeset::kPickNoLightPixel, out;
  }
  Mask comp(W, H);
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) comp.set(px, py, lab.at(px, py) == k);
  const raster::Bounds b = *raster::true_bounds(comp);
  const int x0 = b.x0, y0 = b.y0, x1 = b.x1 - 1, y1 = b.y1 - 1;
  const int edges = (x0 <= 1) + (y0 <= 1) + (x1 >= W - 2) + (y1 >= H - 2);
  if (edges >= 3 || (x1 - x0 >= 0.9 * W && y1 - y0 >= 0.9 * H)) return out.reason = typeset::kPickWholePage, out;
  const Mask filled = raster::fill_holes(raster::crop(comp, b));
  const long long area = static_cast<long long>(filled.count());
  if (area < min_area) return out.reason = typeset::kPickTooSmall, out;
  if (area > H * W * ratio) return out.reason = typeset::kPickTooLarge, out;
  Mask page(W, H);
  for (int py = b.y0; py < b.y1; ++py)
    for (int px = b.x0; px < b.x1; ++px) page.set(px, py, filled.get(px - b.x0, py - b.y0));
  out.mask = page;
  out.bounds = b;
  out.area = area;
  return out;
}

TEST(BubblePick, SameAsLabellingTheWholePageOnRandomPages) {
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> byte(0, 255);
  int picked = 0;
  for (int round = 0; round < 120; ++round) {
    const int W = 30 + static_cast<int>(rng() % 50), H = 30 + static_cast<int>(rng() % 50);
    // Light blocks on a dark page, then dark and grey strokes and blocks over
    // them: components of odd shapes, with holes, some touching the edges.
    RgbImage img(W, H, 40);
    for (int k = 0; k < 6; ++k) {
      const int x0 = static_cast<int>(rng() % static_cast<unsigned>(W)), y0 = static_cast<int>(rng() % static_cast<unsigned>(H));
      paint(img, x0, y0, std::min(W - 1, x0 + 5 + static_cast<int>(rng() % 25)),
            std::min(H - 1, y0 + 5 + static_cast<int>(rng() % 25)), {255, 255, 255});
    }
    for (int k = 0; k < 12; ++k) {
      const int x0 = static_cast<int>(rng() % static_cast<unsigned>(W)), y0 = static_cast<int>(rng() % static_cast<unsigned>(H));
      const int x1 = std::min(W - 1, x0 + static_cast<int>(rng() % 12)), y1 = std::min(H - 1, y0 + static_cast<int>(rng() % 12));
      const uint8_t v = static_cast<uint8_t>(byte(rng));
      if (rng() % 2) {
        paint(img, x0, y0, x1, y0, {v, v, v});
        paint(img, x0, y0, x0, y1, {v, v, v});
      } else {
        paint(img, x0, y0, x1, y1, {v, static_cast<uint8_t>(byte(rng)), v});
      }
    }
    const int snap = static_cast<int>(rng() % 5);
    for (int c = 0; c < 12; ++c) {
      const double x = (rng() % static_cast<unsigned>(W + 4)) - 2.0, y = (rng() % static_cast<unsigned>(H + 4)) - 2.0;
      const BubblePick want = reference_pick(img, x, y, 150, 0.25, 12, snap);
      const BubblePick got = typeset::bubble_mask_at(img, x, y, 150, 0.25, 12, snap);
      ASSERT_EQ(got.reason, want.reason) << round << " " << x << "," << y;
      ASSERT_EQ(got.mask, want.mask) << round << " " << x << "," << y;
      ASSERT_EQ(got.bounds, want.bounds);
      ASSERT_EQ(got.area, want.area);
      picked += got.mask.has_value();
    }
  }
  EXPECT_GT(picked, 50);  // the comparison covered successes, not only refusals
}

}  // namespace
