// Exact box-filter reduction of RGBA layers by an integer factor.
#pragma once

#include <cstdint>

#include "raster/image.h"

namespace raster {

// num / den rounded to the nearest integer, halves to even (den > 0, num >= 0).
inline uint32_t div_round_half_even(uint64_t num, uint64_t den) {
  const uint64_t q = num / den, r = num % den;
  return static_cast<uint32_t>(q + (2 * r > den || (2 * r == den && (q & 1))));
}

// Each output pixel is the exact mean of a factor x factor block of `src`
// (blocks at the right and bottom edges, cut short, average the pixels they
// hold); the output is ceil(w / factor) x ceil(h / factor). Alpha is the plain
// mean. Colours are weighted by alpha: premultiplied before the mean and divided
// by the mean alpha after, i.e. sum(c * a) / sum(a), so transparent pixels add
// no colour. A fully transparent block keeps the plain mean of its colours.
// Every mean is rounded to 8 bits, halves to even. factor <= 1 copies.
RgbaImage reduce_box_alpha_weighted(const RgbaImage& src, int factor);

}  // namespace raster
