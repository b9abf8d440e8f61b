#include "raster/distance_band.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using raster::Mask;

// Straight from the definition: a set pixel is in the band when some unset
// pixel of the raster lies within `radius`.
Mask brute_band(const Mask& m, int radius) {
  std::vector<std::pair<int, int>> unset;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      if (!m.get(x, y)) unset.push_back({x, y});
  Mask out(m.width(), m.height());
  const long r2 = static_cast<long>(radius) * radius;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      if (!m.get(x, y)) continue;
      for (auto [ux, uy] : unset)
        if (static_cast<long>(ux - x) * (ux - x) + static_cast<long>(uy - y) * (uy - y) <= r2) {
          out.set(x, y, true);
          break;
        }
    }
  return out;
}

TEST(DistanceBand, EqualsTheExactDistanceThresholdOnRandomMasks) {
  std::mt19937 gen(11);
  for (int trial = 0; trial < 40; ++trial) {
    const int w = 5 + static_cast<int>(gen() % 40), h = 5 + static_cast<int>(gen() % 40);
    Mask m(w, h);
    // Blobs rather than noise, so that far interiors exist.
    const unsigned density = 1 + gen() % 30;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) m.set(x, y, gen() % 100 >= density);
    for (int radius : {1, 2, 3, 5, 9, 17}) ASSERT_EQ(raster::inner_band(m, radius), brute_band(m, radius)) << trial << " r" << radius;
  }
}

TEST(DistanceBand, RasterEdgeIsNotUnset) {
  Mask full(12, 9, 1);
  EXPECT_EQ(raster::inner_band(full, 3).count(), 0u);
  // One unset pixel in the middle: the band is the disc of radius 3 around it, less the pixel.
  Mask holed(12, 9, 1);
  holed.set(6, 4, false);
  const Mask band = raster::inner_band(holed, 3);
  EXPECT_EQ(band.count(), 28u);  // lattice points with dx^2 + dy^2 <= 9, minus the centre
  EXPECT_TRUE(band.get(3, 4));
  EXPECT_TRUE(band.get(4, 2));   // 2^2 + 2^2 = 8 <= 9
  EXPECT_FALSE(band.get(3, 2));  // 3^2 + 2^2 = 13 > 9
}

TEST(DistanceBand, WideRadiiMatchTheDefinition) {
  // Long reaches, and radii past the raster's extent (which are capped); sparse holes keep the brute force cheap.
  Mask m(230, 60, 1);
  for (auto [x, y] : std::vector<std::pair<int, int>>{{3, 3}, {200, 50}, {120, 0}}) m.set(x, y, false);
  for (int radius : {40, 254, 255, 300, 100000}) EXPECT_EQ(raster::inner_band(m, radius), brute_band(m, radius)) << radius;
  EXPECT_EQ(raster::inner_band(m, 0).count(), 0u);
}

}  // namespace
