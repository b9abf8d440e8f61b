#include "typeset_bubbles/region_text_box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster/fill_holes.h"
#include "support/test_support.h"

namespace {

using raster::Mask;
using testing_support::mask_picture;
using typeset::InscribedRect;

Mask ellipse(int w, int h, double cx, double cy, double rx, double ry) {
  Mask m(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double u = (x - cx) / rx, v = (y - cy) / ry;
      m.set(x, y, u * u + v * v <= 1.0);
    }
  return m;
}

// The text box computed the slow, literal way: holes filled, a full margin of
// false cells, morphology by checking every disc cell, and the rectangle.
InscribedRect reference_text_box(const Mask& sub, double close_ratio, double inset_ratio) {
  const int mn = std::min(sub.width(), sub.height());
  const int close_r = std::max(2, static_cast<int>(std::floor(mn * close_ratio)));
  const int inset_r = std::max(2, static_cast<int>(std::floor(mn * inset_ratio)));
  const int margin = close_r + inset_r + 4;
  const Mask filled = raster::fill_holes(sub);
  const int w = sub.width() + 2 * margin, h = sub.height() + 2 * margin;
  Mask m(w, h);
  for (int y = 0; y < sub.height(); ++y)
    for (int x = 0; x < sub.width(); ++x) m.set(x + margin, y + margin, filled.get(x, y));
  auto morph = [](const Mask& in, int r, bool dilate) { return testing_support::brute_morph(in, r, dilate); };
  const Mask closed = morph(morph(m, close_r, true), close_r, false);
  const Mask inset = morph(closed, inset_r, false);
  const InscribedRect r = typeset::largest_inscribed_rect(inset.count() ? inset : closed);
  return {r.top - margin, r.left - margin, r.height, r.width};
}

TEST(Disk, ShapesOfSmallRadii) {
  EXPECT_EQ(mask_picture(typeset::disk(1)), ".#.\n###\n.#.\n");
  EXPECT_EQ(mask_picture(typeset::disk(2)), "..#..\n.###.\n#####\n.###.\n..#..\n");
  EXPECT_EQ(typeset::disk(2).count(), 13u);
  // The radius is cut to its integer part, never below 1.
  EXPECT_EQ(typeset::disk(2.9), typeset::disk(2));
  EXPECT_EQ(typeset::disk(0.4), typeset::disk(1));
  EXPECT_EQ(typeset::disk(-3), typeset::disk(1));
}

TEST(TextBoxFromMask, EmptyMaskGivesMinusMargin) {
  EXPECT_EQ(typeset::text_box_from_mask(Mask(10, 10)), (InscribedRect{-8, -8, 0, 0}));
  // 300 cells: close_r 39, inset_r 18.
  EXPECT_EQ(typeset::text_box_from_mask(Mask(300, 400)), (InscribedRect{-61, -61, 0, 0}));
}

TEST(TextBoxFromMask, RingIsFilledBeforeAnythingElse) {
  // An annulus whose hole is far wider than the closing disc: only the hole
  // filling can put the rectangle over the former hole.
  Mask ring = ellipse(60, 60, 29.5, 29.5, 29, 29);
  const Mask hole = ellipse(60, 60, 29.5, 29.5, 20, 20);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 60; ++x)
      if (hole.get(x, y)) ring.set(x, y, false);
  const InscribedRect r = typeset::text_box_from_mask(ring);
  EXPECT_EQ(r, typeset::text_box_from_mask(ellipse(60, 60, 29.5, 29.5, 29, 29)));
  EXPECT_LE(r.left, 25);
  EXPECT_GE(r.left + r.width, 35);
  EXPECT_LE(r.top, 25);
  EXPECT_GE(r.top + r.height, 35);
}

TEST(TextBoxFromMask, ThinRegionKeepsItsClosedMask) {
  // Three rows: the inset disc (radius 2) would erase everything.
  Mask bar(60, 3, 1);
  EXPECT_EQ(typeset::text_box_from_mask(bar), (InscribedRect{0, 0, 3, 60}));
}

TEST(TextBoxFromMask, MatchesTheLiteralComputation) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> u(0, 1);
  for (int round = 0; round < 30; ++round) {
    const int w = 8 + static_cast<int>(rng() % 30), h = 8 + static_cast<int>(rng() % 30);
    // A few overlapping ellipses (bumpy outlines, dents), then dark specks
    // inside (old lettering).
    Mask m(w, h);
    for (int k = 0; k < 4; ++k) {
      const Mask e = ellipse(w, h, u(rng) * w, u(rng) * h, 2 + u(rng) * w / 2, 2 + u(rng) * h / 2);
      for (size_t i = 0; i < m.byte_count(); ++i) m.data()[i] |= e.data()[i];
    }
    for (int k = 0; k < 6; ++k) m.set(static_cast<int>(rng() % static_cast<unsigned>(w)), static_cast<int>(rng() % static_cast<unsigned>(h)), false);
    const double close_ratio = std::array{0.13, 0.3, 0.05}[round % 3];
    const double inset_ratio = std::array{0.06, 0.15, 0.2}[round % 3];
    ASSERT_EQ(typeset::text_box_from_mask(m, close_ratio, inset_ratio), reference_text_box(m, close_ratio, inset_ratio))
        << "round " << round << "\n" << mask_picture(m);
  }
}

TEST(TextBoxFromMask, ScallopedEllipseMatchesTheLiteralComputation) {
  // A larger bumpy cloud: radii of 15 and 7 cells.
  Mask m = ellipse(120, 80, 59.5, 39.5, 50, 32);
  for (int k = 0; k < 12; ++k) {
    const double a = k * M_PI / 6;
    const Mask lobe = ellipse(120, 80, 59.5 + 50 * std::cos(a), 39.5 + 32 * std::sin(a), 9, 7);
    for (size_t i = 0; i < m.byte_count(); ++i) m.data()[i] |= lobe.data()[i];
  }
  const InscribedRect r = typeset::text_box_from_mask(m);
  EXPECT_EQ(r, reference_text_box(m, 0.13, 0.06));
  EXPECT_GT(r.width * r.height, 60 * 40);
}

}  // namespace
