#include "raster/distance_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "support/test_support.h"

namespace {

using raster::Mask;
using testing_support::random_mask;

// Every pair of pixels; with `outside` a one-pixel ring of targets around the
// raster, which holds the nearest position beyond it.
std::vector<int32_t> brute_edt(const Mask& m, bool target, bool outside) {
  const int w = m.width(), h = m.height();
  std::vector<int32_t> d(m.pixel_count(), raster::kNoTarget);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int64_t best = raster::kNoTarget;
      for (int qy = -1; qy <= h; ++qy)
        for (int qx = -1; qx <= w; ++qx) {
          const bool in = qx >= 0 && qy >= 0 && qx < w && qy < h;
          if (in ? m.get(qx, qy) != target : !outside) continue;
          best = std::min<int64_t>(best, (qx - x) * (qx - x) + (qy - y) * (qy - y));
        }
      d[static_cast<size_t>(y * w + x)] = static_cast<int32_t>(best);
    }
  return d;
}

TEST(DistanceTransform, MatchesBruteForceOnRandomMasks) {
  std::mt19937 rng(3);
  for (int round = 0; round < 80; ++round) {
    const int w = 1 + static_cast<int>(rng() % 23), h = 1 + static_cast<int>(rng() % 19);
    // Sparse masks give long distances, dense ones short; some have no target.
    const double density = std::array{0.0, 0.02, 0.1, 0.5, 0.95, 1.0}[round % 6];
    const Mask m = random_mask(rng, w, h, density);
    for (bool target : {false, true})
      for (bool outside : {false, true})
        ASSERT_EQ(raster::squared_distance_to(m, target, outside), brute_edt(m, target, outside))
            << "round " << round << " target " << target << " outside " << outside;
  }
}

TEST(DistanceTransform, SetPixelBesideUnsetOneHasDistanceOne) {
  Mask m(5, 3, 1);
  m.set(0, 1, false);
  const std::vector<int32_t> d = raster::squared_distance_to(m, false, false);
  EXPECT_EQ(d[5 + 0], 0);
  EXPECT_EQ(d[5 + 1], 1);
  EXPECT_EQ(d[5 + 4], 16);
  EXPECT_EQ(d[0 + 4], 17);
  // With no unset pixel and the outside not counting there is no distance.
  EXPECT_EQ(raster::squared_distance_to(Mask(4, 4, 1), false, false), std::vector<int32_t>(16, raster::kNoTarget));
}

}  // namespace
