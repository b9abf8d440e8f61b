#include "typeset_bubbles/magenta_bubbles.h"

#include <gtest/gtest.h>

#include <random>

#include "raster/labeling.h"
#include "typeset_bubbles/erase.h"
#include "typeset_bubbles/mask_reference.h"
#include "typeset_bubbles/region_text_box.h"

namespace {

using raster::Mask;
using raster::Rgb;
using raster::RgbImage;

constexpr Rgb kWhite{250, 250, 250}, kMagenta{255, 0, 255}, kPink{170, 110, 170}, kInk{30, 30, 30};

void put(RgbImage& img, int x, int y, Rgb c) {
  uint8_t* p = img.at(x, y);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
}

void fill_rect(RgbImage& img, int x0, int y0, int x1, int y1, Rgb c) {  // inclusive corners
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) put(img, x, y, c);
}

// Pixels with r0^2 <= d^2 < r1^2 from (cx, cy).
void fill_ring(RgbImage& img, int cx, int cy, int r0, int r1, Rgb c) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 >= r0 * r0 && d2 < r1 * r1) put(img, x, y, c);
    }
}

TEST(MagentaMasks, ColourThresholdsAreExact) {
  struct Case {
    Rgb c;
    bool strict, dark;
  } cases[] = {
      {{255, 0, 255}, true, false},   {{200, 100, 200}, true, false},
      {{170, 110, 170}, false, false},  // min(R, B) - G is only 60
      {{166, 95, 166}, true, false},    // 71: just magenta
      {{166, 96, 166}, false, false},   // 70: not
      {{165, 0, 255}, false, false},    // R must exceed 165
      {{255, 0, 165}, false, false},    // so must B
      {{255, 120, 255}, false, false},  // G must stay below 120
      {{100, 100, 99}, false, true},    // sum 299
      {{100, 100, 100}, false, false},  // sum 300
      {{0, 0, 0}, false, true},
  };
  RgbImage img(static_cast<int>(std::size(cases)), 1);
  for (size_t i = 0; i < std::size(cases); ++i) put(img, static_cast<int>(i), 0, cases[i].c);
  typeset::MagentaMasks m = typeset::magenta_masks(img);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(m.strict.get(static_cast<int>(i), 0), cases[i].strict) << i;
    EXPECT_EQ(m.dark.get(static_cast<int>(i), 0), cases[i].dark) << i;
  }
}

// The one-pass strict test (sixteen pixels at a time where the processor
// allows) against the per-pixel masks, on colours around every threshold and
// widths that leave every tail length.
TEST(MagentaMasks, StrictRunsMatchThePixelTest) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> near_rb(160, 175), near_g(60, 125), any(0, 255), pick(0, 3);
  for (int w = 1; w <= 70; ++w) {
    RgbImage img(w, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < w; ++x) {
        const int k = pick(rng);
        if (k == 0)
          put(img, x, y, kMagenta);
        else if (k == 1)
          put(img, x, y, {static_cast<uint8_t>(any(rng)), static_cast<uint8_t>(any(rng)), static_cast<uint8_t>(any(rng))});
        else
          put(img, x, y, {static_cast<uint8_t>(near_rb(rng)), static_cast<uint8_t>(near_g(rng)), static_cast<uint8_t>(near_rb(rng))});
      }
    ASSERT_EQ(typeset::runs_to_mask(typeset::strict_magenta_runs(img)), typeset::magenta_masks(img).strict) << w;
  }
}

TEST(EraseMask, FringeIsTakenUpToTheOutline) {
  // A magenta disc, a pink fringe, a dark outline, and pink again outside it.
  RgbImage img(90, 90);
  fill_rect(img, 0, 0, 89, 89, kWhite);
  fill_ring(img, 45, 45, 0, 34, kPink);
  fill_ring(img, 45, 45, 0, 15, kMagenta);
  fill_ring(img, 45, 45, 22, 25, kInk);
  typeset::MagentaMasks m = typeset::magenta_masks(img);
  Mask e = typeset::build_erase_mask(m.strict, m.dark);
  EXPECT_TRUE(e.get(45, 45));
  EXPECT_TRUE(e.get(45 + 20, 45));   // fringe inside the outline
  EXPECT_FALSE(e.get(45 + 23, 45));  // the outline itself
  EXPECT_FALSE(e.get(45 + 27, 45));  // pink beyond the outline, though within 14 steps
  for (size_t i = 0; i < e.byte_count(); ++i) ASSERT_FALSE(e.data()[i] && m.dark.data()[i]);
}

TEST(EraseMask, GrowthReachesExactlyGrowStepsAndCountsDiagonals) {
  RgbImage img(60, 40);
  fill_rect(img, 0, 0, 59, 39, kPink);
  fill_rect(img, 10, 10, 19, 19, kMagenta);
  typeset::MagentaMasks m = typeset::magenta_masks(img);
  Mask e = typeset::build_erase_mask(m.strict, m.dark, 14);
  EXPECT_TRUE(e.get(19 + 14, 15));
  EXPECT_FALSE(e.get(19 + 15, 15));
  EXPECT_TRUE(e.get(19 + 14, 19 + 14));  // a diagonal step is one step
  EXPECT_FALSE(e.get(19 + 15, 19 + 14));
  Mask e3 = typeset::build_erase_mask(m.strict, m.dark, 3);
  EXPECT_TRUE(e3.get(22, 15));
  EXPECT_FALSE(e3.get(23, 15));
}

TEST(EraseMask, EnclosedPixelsAndDarkHoles) {
  RgbImage img(40, 40);
  fill_rect(img, 0, 0, 39, 39, kWhite);
  fill_rect(img, 10, 10, 29, 29, kMagenta);
  put(img, 15, 15, kWhite);  // a hole: painted
  put(img, 20, 20, kInk);    // a dark speck in the magenta: filled, then dropped
  typeset::MagentaMasks m = typeset::magenta_masks(img);
  Mask e = typeset::build_erase_mask(m.strict, m.dark, 14);
  EXPECT_TRUE(e.get(15, 15));
  EXPECT_FALSE(e.get(20, 20));
  Mask e0 = typeset::build_erase_mask(m.strict, m.dark, 0);
  EXPECT_TRUE(e0.get(20, 20));
  EXPECT_EQ(e0.count(), 400u);  // no growth: the filled square only
}

TEST(EraseMask, NoMagentaGivesAnEmptyArea) {
  RgbImage img(30, 20);
  fill_rect(img, 0, 0, 29, 19, kPink);
  typeset::MagentaMasks m = typeset::magenta_masks(img);
  EXPECT_EQ(typeset::build_erase_mask(m.strict, m.dark).count(), 0u);
}

TEST(EraseMask, MasksOfDifferentSizesAreRefused) {
  Mask strict(30, 20), dark(10, 5);
  strict.set(29, 19, true);  // growth would test dark pixels past the small mask's end
  EXPECT_THROW(typeset::build_erase_mask(strict, dark), std::invalid_argument);
}

// Random pages of magenta blobs with holes and dark specks, pink fringes and
// dark strokes: the breadth-first growth must give exactly what the full
// dilations with the dark pixels removed give.
RgbImage random_page(std::mt19937& rng, int w, int h) {
  RgbImage img(w, h);
  fill_rect(img, 0, 0, w - 1, h - 1, kWhite);
  std::uniform_int_distribution<int> X(0, w - 1), Y(0, h - 1), R(2, 14), kind(0, 5);
  for (int k = 0; k < 16; ++k) {
    const int cx = X(rng), cy = Y(rng), r = R(rng);
    switch (kind(rng)) {
      case 0: fill_ring(img, cx, cy, 0, r + 6, kPink); fill_ring(img, cx, cy, 0, r, kMagenta); break;
      case 1:  // a ring: its centre is a hole, sometimes with a dark dot in it
        fill_ring(img, cx, cy, r / 2, r, kMagenta);
        if (r % 2) put(img, cx, cy, kInk);
        break;
      case 2: fill_ring(img, cx, cy, r, r + 2, kInk); break;
      case 3: fill_rect(img, std::max(0, cx - r), cy, std::min(w - 1, cx + r), cy, kInk); break;
      case 4: put(img, cx, cy, kInk); break;
      default: fill_rect(img, cx, std::max(0, cy - r), cx, std::min(h - 1, cy + r), kMagenta); break;
    }
  }
  return img;
}

TEST(EraseMask, MatchesRepeatedDilationWithDarkRemoved) {
  std::mt19937 rng(2024);
  for (int i = 0; i < 40; ++i) {
    const int w = 20 + static_cast<int>(rng() % 60), h = 20 + static_cast<int>(rng() % 60);
    RgbImage img = random_page(rng, w, h);
    typeset::MagentaMasks m = typeset::magenta_masks(img);
    for (int grow : {0, 1, 2, 14, 130, 251}) {
      if (grow > 14 && i >= 8) continue;  // long growth reaches the whole page: a few pages suffice
      ASSERT_EQ(typeset::build_erase_mask(m.strict, m.dark, grow),
                mask_reference::ref_erase_mask(m.strict, m.dark, grow))
          << "page " << i << " grow " << grow;
    }
  }
}

TEST(DetectBubbles, SmallBlobIsPaintedButGetsNoText) {
  RgbImage img(200, 120);
  fill_rect(img, 0, 0, 199, 119, kWhite);
  fill_rect(img, 10, 10, 38, 40, kMagenta);    // 29 x 31 = 899 pixels
  fill_rect(img, 100, 10, 129, 39, kMagenta);  // 30 x 30 = 900 pixels
  typeset::BubbleDetection d = typeset::detect_bubbles(img);
  ASSERT_EQ(d.bubbles.size(), 1u);
  EXPECT_EQ(d.bubbles[0].area, 900);
  EXPECT_EQ(d.bubbles[0].bbox, (typeset::BubbleBBox{100, 10, 129, 39}));
  EXPECT_TRUE(d.erase.get(20, 20));  // the small one is still painted over
}

TEST(DetectBubbles, RecordOfOneBubble) {
  RgbImage img(160, 140);
  fill_rect(img, 0, 0, 159, 139, kWhite);
  fill_rect(img, 50, 60, 89, 89, kMagenta);  // 40 x 30
  fill_rect(img, 90, 75, 110, 75, kMagenta);  // a one-pixel thread: opened away
  typeset::BubbleDetection d = typeset::detect_bubbles(img);
  ASSERT_EQ(d.bubbles.size(), 1u);
  const typeset::DetectedBubble& b = d.bubbles[0];
  EXPECT_EQ(b.area, 1200);
  EXPECT_EQ(b.bbox, (typeset::BubbleBBox{50, 60, 89, 89}));
  EXPECT_DOUBLE_EQ(b.cx, 69.5);
  EXPECT_DOUBLE_EQ(b.cy, 74.5);
  const typeset::InscribedRect t = typeset::text_box_from_mask(Mask(40, 30, 1), 0.13, 0.06);
  EXPECT_EQ(b.box, (raster::BoxI{50 + t.left, 60 + t.top, t.width, t.height}));
  EXPECT_GT(b.box.w, 0);
  EXPECT_TRUE(d.erase.get(100, 75));  // the thread is magenta, so it is painted
}

TEST(DetectBubbles, NoMagentaGivesNothing) {
  RgbImage img(64, 48);
  fill_rect(img, 0, 0, 63, 47, kPink);
  typeset::BubbleDetection d = typeset::detect_bubbles(img);
  EXPECT_TRUE(d.bubbles.empty());
  EXPECT_EQ(d.erase.count(), 0u);
  EXPECT_EQ(d.erase.width(), 64);
}

// The run-based detection against pixel operations composed literally:
// opening, labelling, per-component records and crops.
TEST(DetectBubbles, MatchesPixelPipeline) {
  std::mt19937 rng(99);
  int bubbles_seen = 0;
  for (int i = 0; i < 25; ++i) {
    RgbImage img = random_page(rng, 70 + static_cast<int>(rng() % 50), 60 + static_cast<int>(rng() % 50));
    const int min_area = 30;
    typeset::BubbleDetection got = typeset::detect_bubbles(img, min_area);
    typeset::MagentaMasks m = typeset::magenta_masks(img);
    ASSERT_EQ(got.erase, typeset::build_erase_mask(m.strict, m.dark)) << i;
    ASSERT_EQ(got.erase, mask_reference::ref_erase_mask(m.strict, m.dark, 14)) << i;
    const Mask opened = mask_reference::ref_square3(mask_reference::ref_square3(m.strict, true), false);
    const raster::Labels lab = raster::label_components_4(opened);
    std::vector<typeset::DetectedBubble> want;
    for (int k = 1; k <= lab.count; ++k) {
      long long area = 0;
      double sx = 0, sy = 0;
      typeset::BubbleBBox bb{1 << 30, 1 << 30, -1, -1};
      for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
          if (lab.at(x, y) == k) {
            ++area, sx += x, sy += y;
            bb = {std::min(bb.x0, x), std::min(bb.y0, y), std::max(bb.x1, x), std::max(bb.y1, y)};
          }
      if (area < min_area) continue;
      Mask crop(bb.x1 - bb.x0 + 1, bb.y1 - bb.y0 + 1);
      for (int y = bb.y0; y <= bb.y1; ++y)
        for (int x = bb.x0; x <= bb.x1; ++x) crop.set(x - bb.x0, y - bb.y0, lab.at(x, y) == k);
      const typeset::InscribedRect t = typeset::text_box_from_mask(crop, 0.13, 0.06);
      want.push_back({area, bb, {bb.x0 + t.left, bb.y0 + t.top, t.width, t.height}, sx / area, sy / area});
    }
    ASSERT_EQ(got.bubbles, want) << i;
    // Text boxes shared among threads come out the same.
    ASSERT_EQ(typeset::detect_bubbles_runs(img, min_area, 0.13, 0.06, 3).bubbles, want) << i;
    bubbles_seen += static_cast<int>(want.size());
  }
  EXPECT_GT(bubbles_seen, 20);  // the random pages did exercise the records
}

TEST(DetectBubbles, PaintingRunsEqualsErasingTheMask) {
  std::mt19937 rng(5);
  RgbImage img = random_page(rng, 90, 70);
  typeset::RunDetection runs = typeset::detect_bubbles_runs(img);
  typeset::BubbleDetection full = typeset::detect_bubbles(img);
  RgbImage painted = img;
  typeset::paint_runs(painted, runs.erase, {255, 255, 255});
  EXPECT_EQ(painted, typeset::erase_area(img, &full.erase, std::nullopt, {255, 255, 255}));
  EXPECT_EQ(runs.bubbles, full.bubbles);
}

}  // namespace
