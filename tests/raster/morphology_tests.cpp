#include "raster/morphology.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace {

using raster::Mask;

Mask random_mask(std::mt19937& rng, int w, int h, double density) {
  Mask m(w, h);
  std::bernoulli_distribution on(density);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.set(x, y, on(rng));
  return m;
}

// Dilation and erosion by a disc against the disc's definition.
TEST(Morphology, DiscDilationAndErosionMatchBruteForce) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(rng() % 25), h = 1 + static_cast<int>(rng() % 25);
    const Mask m = random_mask(rng, w, h, std::array{0.05, 0.3, 0.8, 0.97}[round % 4]);
    for (int r : {1, 2, 3, 5, 8}) {
      Mask dil(w, h), ero(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          bool any = false, all = true;
          for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
              if (dx * dx + dy * dy > r * r) continue;
              const int qx = x + dx, qy = y + dy;
              const bool v = qx >= 0 && qy >= 0 && qx < w && qy < h && m.get(qx, qy);
              any |= v;
              all &= v;
            }
          dil.set(x, y, any);
          ero.set(x, y, all);
        }
      ASSERT_EQ(raster::dilate_disk(m, r), dil) << round << " r " << r;
      ASSERT_EQ(raster::erode_disk(m, r), ero) << round << " r " << r;
    }
  }
}

TEST(Morphology, SquareOperationsMatchBruteForce) {
  std::mt19937 rng(9);
  for (int round = 0; round < 40; ++round) {
    const int w = 1 + static_cast<int>(rng() % 20), h = 1 + static_cast<int>(rng() % 20);
    const Mask m = random_mask(rng, w, h, std::array{0.2, 0.7, 0.95}[round % 3]);
    auto square = [&](const Mask& in, bool dilate) {
      Mask out(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          bool any = false, all = true;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int qx = x + dx, qy = y + dy;
              const bool v = qx >= 0 && qy >= 0 && qx < w && qy < h && in.get(qx, qy);
              any |= v;
              all &= v;
            }
          out.set(x, y, dilate ? any : all);
        }
      return out;
    };
    const Mask dil = square(m, true), ero = square(m, false);
    ASSERT_EQ(raster::dilate_square3(m), dil) << round;
    ASSERT_EQ(raster::erode_square3(m), ero) << round;
    ASSERT_EQ(raster::open_square3(m), square(ero, true)) << round;
    Mask reused(3, 3, 1);  // a buffer of another size is resized
    raster::dilate_square3(m, reused);
    ASSERT_EQ(reused, dil);
  }
}

}  // namespace
