#include "raster/inscribed_rect.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "support/test_support.h"

namespace {

using raster::InscribedRect;
using raster::Mask;
using testing_support::mask_from_rows;

// Every all-true rectangle; of the largest, the one with the highest bottom
// row, then the smallest right end (closed first in the sweep), then the
// tallest (popped first among those closed at the same column).
InscribedRect brute_rect(const Mask& m) {
  const int w = m.width(), h = m.height();
  InscribedRect best;
  long long best_area = 0;
  auto all_true = [&](int t, int l, int b, int r) {
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x)
        if (!m.get(x, y)) return false;
    return true;
  };
  for (int b = 0; b < h; ++b)
    for (int r = 0; r < w; ++r)
      for (int t = 0; t <= b; ++t)  // tallest first
        for (int l = 0; l <= r; ++l) {
          const long long area = static_cast<long long>(b - t + 1) * (r - l + 1);
          if (area > best_area && all_true(t, l, b, r)) {
            best_area = area;
            best = {t, l, b - t + 1, r - l + 1};
          }
        }
  return best;
}

TEST(InscribedRect, EmptyAndFullMasks) {
  EXPECT_EQ(raster::largest_inscribed_rect(Mask(7, 5)), (InscribedRect{0, 0, 0, 0}));
  EXPECT_EQ(raster::largest_inscribed_rect(Mask(7, 5, 1)), (InscribedRect{0, 0, 5, 7}));
  EXPECT_EQ(raster::largest_inscribed_rect(Mask()), (InscribedRect{0, 0, 0, 0}));
}

TEST(InscribedRect, TiesGoToTheHighestBottomRowThenTheLeftmost) {
  struct Case {
    const char* name;
    Mask m;
    InscribedRect want;
  };
  const Case cases[] = {
      // Same size; the upper one's bottom row is higher although it lies right.
      {"higher bottom wins", mask_from_rows({"....##", "....##", "##..##", "##....", "##...."}), {0, 4, 3, 2}},
      // Same bottom row: the left one is closed first in the sweep.
      {"left wins on one row", mask_from_rows({"##.##", "##.##"}), {0, 0, 2, 2}},
      // Equal areas ending on the same row and column: the taller pops first.
      {"taller wins at one column", mask_from_rows({"..##", "..##", "..##", "####"}), {0, 2, 4, 2}},
      // A wide short one found first stands against a later square of equal area.
      {"first found stands", mask_from_rows({"####", "....", "##..", "##.."}), {0, 0, 1, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(raster::largest_inscribed_rect(c.m), c.want) << c.name;
}

TEST(InscribedRect, MatchesBruteForceIncludingTies) {
  std::mt19937 rng(21);
  for (int round = 0; round < 300; ++round) {
    const int w = 1 + static_cast<int>(rng() % 11), h = 1 + static_cast<int>(rng() % 9);
    const Mask m = testing_support::random_mask(rng, w, h, std::array{0.5, 0.75, 0.9}[round % 3]);
    ASSERT_EQ(raster::largest_inscribed_rect(m), brute_rect(m)) << "round " << round;
  }
}

}  // namespace
