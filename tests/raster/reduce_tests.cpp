/*
 * Checks the reduction of RGBA images by whole blocks, where colour is averaged by alpha weight
 * and alpha by pixel count. Blocks worked out by hand pin down the weighting and the rounding of
 * halves; random images are then compared with the same means taken in doubles.
 */
#include "raster/reduce.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using raster::RgbaImage;

void put(RgbaImage& img, int x, int y, std::array<uint8_t, 4> v) {
  std::copy(v.begin(), v.end(), img.at(x, y));
}
std::array<uint8_t, 4> get(const RgbaImage& img, int x, int y) {
  const uint8_t* p = img.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(Reduce, TransparentPixelsAddNoColourAndHalvesGoToEven) {
  RgbaImage img(2, 2);
  put(img, 0, 0, {255, 255, 255, 255});
  put(img, 1, 0, {255, 255, 255, 251});
  put(img, 0, 1, {0, 0, 0, 0});  // transparent black must not darken
  put(img, 1, 1, {0, 0, 0, 0});
  // The two transparent pixels have weight 0, so colour is 255 × 506 / 506 = 255; a plain mean
  // would give 127.5.
  const RgbaImage out = raster::reduce_box_alpha_weighted(img, 2);
  ASSERT_EQ(out.width(), 1);
  EXPECT_EQ(get(out, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 126}));  // 506 / 4 = 126.5 -> 126

  RgbaImage mix(2, 1);
  put(mix, 0, 0, {0, 100, 7, 255});
  put(mix, 1, 0, {255, 101, 8, 255});  // 127.5 -> 128, 100.5 -> 100, 7.5 -> 8
  // Equal alphas cancel out, leaving plain means.
  EXPECT_EQ(get(raster::reduce_box_alpha_weighted(mix, 2), 0, 0), (std::array<uint8_t, 4>{128, 100, 8, 255}));
}

TEST(Reduce, MatchesTheRealNumberMeanOnRandomLayersWithPartialEdgeBlocks) {
  std::mt19937 gen(7);
  for (int factor : {2, 3, 4}) {
    // The last column of blocks is one pixel wide. The last row is two pixels high, a partial
    // block for factors 3 and 4, so the output is 4 × 3 each time.
    RgbaImage img(3 * factor + 1, 2 * factor + 2);
    // About a quarter of the bytes are forced to zero, alphas included, so that fully transparent
    // blocks can occur.
    for (auto& b : img.bytes()) b = static_cast<uint8_t>(gen() % 4 == 0 ? 0 : gen());
    const RgbaImage out = raster::reduce_box_alpha_weighted(img, factor);
    ASSERT_EQ(out.width(), 4);
    ASSERT_EQ(out.height(), 3);
    for (int oy = 0; oy < out.height(); ++oy)
      for (int ox = 0; ox < out.width(); ++ox) {
        double ca[3] = {0, 0, 0}, c[3] = {0, 0, 0}, a = 0, n = 0;
        for (int y = oy * factor; y < std::min(img.height(), (oy + 1) * factor); ++y)
          for (int x = ox * factor; x < std::min(img.width(), (ox + 1) * factor); ++x) {
            const uint8_t* p = img.at(x, y);
            for (int k = 0; k < 3; ++k) {
              ca[k] += p[k] * p[3];
              c[k] += p[k];
            }
            a += p[3];
            n += 1;
          }
        const auto o = get(out, ox, oy);
        // n counts the pixels really in the block, so a partial block is not diluted by missing
        // ones. nearbyint sends halves to even in the default rounding mode.
        EXPECT_EQ(o[3], std::nearbyint(a / n));
        // With no alpha at all the weighted mean would divide by zero, so the plain colour mean is
        // expected.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(o[k], std::nearbyint(a > 0 ? ca[k] / a : c[k] / n));
      }
  }
}

}  // namespace
