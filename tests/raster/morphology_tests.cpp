/*
 * Checks disc and square morphology against slow references on seeded random masks. Dilation and
 * erosion are held against brute_morph, which looks at every cell of the footprint, while
 * within_disk is held against squared_distance_to cut off at the squared radius. Mask sides may be
 * as short as one pixel, so footprints often reach past the border.
 */
#include "raster/morphology.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "raster/distance_transform.h"
#include "support/test_support.h"

namespace {

using raster::Mask;
using testing_support::brute_morph;
using testing_support::random_mask;

// Dilation and erosion by a disc against the disc's definition.
TEST(Morphology, DiscDilationAndErosionMatchBruteForce) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(rng() % 25), h = 1 + static_cast<int>(rng() % 25);
    const Mask m = random_mask(rng, w, h, std::array{0.05, 0.3, 0.8, 0.97}[round % 4]);
    for (int r : {1, 2, 3, 5, 8}) {
      ASSERT_EQ(raster::dilate_disk(m, r), brute_morph(m, r, true)) << round << " r " << r;
      // Cells outside the mask count as false in brute_morph, so erosion also eats inwards from
      // the border: a full mask loses its outermost pixels even at radius 1.
      ASSERT_EQ(raster::erode_disk(m, r), brute_morph(m, r, false)) << round << " r " << r;
    }
  }
}

// The disc test against the exact distance transform (itself checked against
// brute force), at radii on both sides of 254, where the column distances kept
// outgrow one byte, and past the raster's size.
TEST(Morphology, WithinDiskIsTheDistanceThreshold) {
  std::mt19937 rng(13);
  for (int round = 0; round < 18; ++round) {
    const int w = 1 + static_cast<int>(rng() % 300), h = 1 + static_cast<int>(rng() % 50);
    // Densities 0.0 and 1.0 give masks without a single pixel of one of the two target values, the
    // case where there may be nothing to measure to.
    const Mask m = random_mask(rng, w, h, std::array{0.0, 0.001, 0.02, 0.3, 0.9, 1.0}[round % 6]);
    for (bool target : {false, true})
      for (bool outside : {false, true}) {
        const std::vector<int32_t> d = raster::squared_distance_to(m, target, outside);
        for (int r : {0, 1, 2, 7, 60, 253, 254, 300, 5000}) {
          Mask within(w, h);
          // Squares are compared, so no root is rounded. At r 7 the limit is 49: an offset of (4,
          // 5) gives 41 and is inside, (5, 5) gives 50 and is not.
          for (size_t i = 0; i < d.size(); ++i) within.data()[i] = d[i] <= static_cast<int64_t>(r) * r;
          Mask got(2, 2, 1);  // another size: resized
          raster::within_disk(m, target, outside, r, false, got);
          ASSERT_EQ(got, within) << round << " target " << target << " outside " << outside << " r " << r;
          // Source and destination are now one object, so overwriting a pixel that is still to be
          // read would show up.
          got = m;  // in place, inverted
          raster::within_disk(got, target, outside, r, true, got);
          // The comparison above stored 0 or 1, so the XOR turns the expected mask into its
          // inverse.
          for (size_t i = 0; i < d.size(); ++i) within.data()[i] ^= 1;
          ASSERT_EQ(got, within) << round << " inverted, target " << target << " outside " << outside << " r " << r;
        }
      }
  }
  // A negative radius must give an all-false mask. Squaring -1 would give a limit of 1 and let
  // every pixel of this full mask through.
  Mask none;
  raster::within_disk(Mask(3, 2, 1), true, true, -1, false, none);
  EXPECT_EQ(none, Mask(3, 2, 0));
}

TEST(Morphology, SquareOperationsMatchBruteForce) {
  std::mt19937 rng(9);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(rng() % 20), h = 1 + static_cast<int>(rng() % 20);
    const Mask m = random_mask(rng, w, h, std::array{0.2, 0.7, 0.95}[round % 3]);
    auto square = [](const Mask& in, bool dilate) {
      return brute_morph(in, 1, dilate, testing_support::Footprint::Square);
    };
    const Mask dil = square(m, true), ero = square(m, false);
    ASSERT_EQ(raster::dilate_square3(m), dil) << round;
    ASSERT_EQ(raster::erode_square3(m), ero) << round;
    // Opening is erosion followed by dilation, so the reference dilates the eroded mask.
    ASSERT_EQ(raster::open_square3(m), square(ero, true)) << round;
    Mask reused(3, 3, 1);  // a buffer of another size is resized
    raster::dilate_square3(m, reused);
    ASSERT_EQ(reused, dil);
  }
}

}  // namespace
