// Scaling RGB images for display.
//
// Reduction uses a triangle (bilinear) filter whose support widens with the
// reduction, so that every source pixel contributes (a factor of 1/4 averages
// about 8 source pixels per axis, weighted by distance). Enlargement uses
// nearest neighbour, which shows enlarged pixels as blocks. Both are separable,
// with weights precomputed per size and 14-bit fixed-point arithmetic.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"

namespace raster {

enum class ResizeFilter { Triangle, Nearest };

// Keeps the weight tables and the intermediate buffer between calls, so that
// repeated scaling between the same sizes allocates nothing. Not thread-safe.
class Resizer {
 public:
  // Scales `src` to dw x dh (each at least 1) into `dst`, which is reallocated
  // only when its size differs. `src` must not be empty and must not be `dst`.
  void resize(const RgbImage& src, int dw, int dh, ResizeFilter filter, RgbImage& dst);

  // One axis of a triangle filter: for each output position, the first source
  // index and its fixed-point weights (summing to 1 << 14).
  struct Taps {
    int src_len = 0, dst_len = 0;
    int max_taps = 0;
    std::vector<int32_t> first;    // dst_len entries
    std::vector<int32_t> count;    // dst_len entries
    std::vector<int16_t> weights;  // dst_len * max_taps, zero-padded
  };

 private:
  Taps h_, v_;
  std::vector<uint8_t> mid_;   // rows after the vertical pass
  std::vector<int32_t> acc_;   // one row of accumulators
  std::vector<int32_t> nearest_x_;
};

// A one-off scaling with a fresh Resizer.
RgbImage resize(const RgbImage& src, int dw, int dh, ResizeFilter filter);

}  // namespace raster
