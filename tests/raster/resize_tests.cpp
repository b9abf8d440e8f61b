// Display scaling: triangle reduction with widening support, nearest-neighbour enlargement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "raster/resize.h"

using raster::ResizeFilter;
using raster::RgbImage;

namespace {

RgbImage noise(int w, int h, unsigned seed) {
  RgbImage img(w, h);
  // The engine's sequence is fixed by the C++ standard, so a seed gives the same image with any
  // standard library.
  std::mt19937 rng(seed);
  for (auto& b : img.bytes()) b = static_cast<uint8_t>(rng() & 255);
  return img;
}

// The filter in plain doubles, one output sample: a triangle of radius
// max(1, scale) source pixels around the destination pixel's centre.
double reference(const RgbImage& src, int dw, int dh, int ox, int oy, int c) {
  auto weights = [](int src_len, int dst_len, int o) {
    // f widens the triangle only when reducing. For 50 to 10 pixels, scale is 5 and output 0 is
    // centred at 2.5, so source pixels 0 to 6 take part, with weights from 1 at pixel 2 down to
    // 0.2 at pixel 6.
    double scale = static_cast<double>(src_len) / dst_len, f = std::max(scale, 1.0);
    double center = (o + 0.5) * scale;
    std::vector<std::pair<int, double>> w;
    double sum = 0;
    for (int i = 0; i < src_len; ++i) {
      double d = std::abs((i + 0.5 - center) / f);
      if (d < 1) {
        w.emplace_back(i, 1 - d);
        sum += 1 - d;
      }
    }
    // The image edge cuts the triangle off: in that example the weights add up to 4.4, against 5
    // in the interior. Dividing by the sum keeps the edges from darkening.
    for (auto& p : w) p.second /= sum;
    return w;
  };
  double v = 0;
  // The filter is separable, so a source pixel's weight is the product of its row and column
  // weights.
  for (auto [y, wy] : weights(src.height(), dh, oy))
    for (auto [x, wx] : weights(src.width(), dw, ox)) v += wy * wx * src.at(x, y)[c];
  return v;
}

TEST(Resize, ReductionMatchesTheExactFilterWithinOneLevel) {
  struct Case {
    int sw, sh, dw, dh;
  };
  // The cases cover whole and fractional factors, a reduction by a single pixel, and one axis left
  // unchanged. On an unchanged axis the neighbours lie at distance 1 and drop out, so each pixel
  // keeps its own value.
  for (Case k : {Case{64, 48, 16, 12}, Case{97, 61, 25, 13}, Case{50, 40, 49, 39}, Case{300, 20, 37, 20},
                 Case{20, 300, 20, 41}}) {
    RgbImage src = noise(k.sw, k.sh, static_cast<unsigned>(k.sw * 31 + k.dh));
    RgbImage out = raster::resize(src, k.dw, k.dh, ResizeFilter::Triangle);
    ASSERT_EQ(out.width(), k.dw);
    ASSERT_EQ(out.height(), k.dh);
    int worst = 0;
    for (int y = 0; y < k.dh; ++y)
      for (int x = 0; x < k.dw; ++x)
        for (int c = 0; c < 3; ++c)
          worst = std::max(worst, static_cast<int>(std::abs(out.at(x, y)[c] - reference(src, k.dw, k.dh, x, y, c))));
    EXPECT_LE(worst, 1) << k.sw << "x" << k.sh << " -> " << k.dw << "x" << k.dh;
  }
}

TEST(Resize, EverySourcePixelReachesTheReducedImage) {
  // A plain two-tap bilinear reduction by 5 would skip most single pixels.
  for (int y = 0; y < 50; y += 7)
    for (int x = 0; x < 50; x += 3) {
      RgbImage src(50, 50, 0);
      src.at(x, y)[1] = 255;
      RgbImage out = raster::resize(src, 10, 10, ResizeFilter::Triangle);
      int seen = 0;
      // Starting at 1 in steps of 3 sums the green channel alone, the one that was lit. In the
      // worst case the nearest output pixel gets 0.6 / 5 on each axis, about 255 × 0.0144 = 3.7,
      // which rounding cannot turn into 0.
      for (size_t i = 1; i < out.byte_count(); i += 3) seen += out.data()[i];
      EXPECT_GT(seen, 0) << x << "," << y;
    }
}

TEST(Resize, AFlatImageStaysExactlyFlat) {
  // Neither 2480 / 636 nor 35 / 9 is whole, so weights differ between output pixels. If a rounded
  // set fell short of a full sum, 250 could come out as 249.
  RgbImage src(2480, 35, 0);
  for (size_t i = 0; i < src.pixel_count(); ++i) {
    src.data()[3 * i] = 250;
    src.data()[3 * i + 1] = 3;
    src.data()[3 * i + 2] = 128;
  }
  RgbImage out = raster::resize(src, 636, 9, ResizeFilter::Triangle);
  for (size_t i = 0; i < out.pixel_count(); ++i) {
    ASSERT_EQ(out.data()[3 * i], 250);
    ASSERT_EQ(out.data()[3 * i + 1], 3);
    ASSERT_EQ(out.data()[3 * i + 2], 128);
  }
}

TEST(Resize, EnlargementRepeatsPixelsAsBlocks) {
  RgbImage src = noise(7, 5, 3);
  RgbImage out = raster::resize(src, 21, 15, ResizeFilter::Nearest);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 21; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(out.at(x, y)[c], src.at(x / 3, y / 3)[c]) << x << "," << y;
  // A fractional factor keeps every source pixel and repeats some of them.
  RgbImage odd = raster::resize(src, 10, 5, ResizeFilter::Nearest);
  // Seven columns become ten, so the corners are compared: output column 9 has its centre at 9.5 ×
  // 0.7 = 6.65, inside source column 6.
  EXPECT_EQ(std::memcmp(odd.at(0, 0), src.at(0, 0), 3), 0);
  EXPECT_EQ(std::memcmp(odd.at(9, 4), src.at(6, 4), 3), 0);
}

TEST(Resize, SameSizeCopiesAndTheDestinationIsReused) {
  RgbImage src = noise(33, 17, 9);
  raster::Resizer r;
  RgbImage out;
  r.resize(src, 33, 17, ResizeFilter::Triangle, out);
  EXPECT_EQ(out, src);
  r.resize(src, 11, 6, ResizeFilter::Triangle, out);
  // The address is taken once out has its reduced size; the repeat at that size must write into
  // the same buffer.
  const uint8_t* buffer = out.data();
  RgbImage first = out;
  r.resize(src, 11, 6, ResizeFilter::Triangle, out);
  EXPECT_EQ(out.data(), buffer);
  // The same Resizer serves all three calls, so whatever it may keep between them must not change
  // the result.
  EXPECT_EQ(out, first);
}

}  // namespace
