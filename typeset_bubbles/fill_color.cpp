#include "typeset_bubbles/fill_color.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "raster/mask_ops.h"

namespace typeset {

namespace {

inline int key_of(const uint8_t* p) { return ((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4); }

// Calls f(pixel) for every sampled pixel: those under the mask, or those of the
// clipped box. Returns false when there is nothing to sample.
template <class F>
bool for_each_sampled(const raster::RgbImage& img, const raster::Mask* mask, const std::optional<raster::BoxI>& box,
                      F&& f) {
  if (mask) {
    if (mask->width() != img.width() || mask->height() != img.height())
      throw std::invalid_argument("auto_fill_color: the mask's size differs from the image's");
    const std::optional<raster::Bounds> tb = raster::true_bounds(*mask);
    if (!tb) return false;
    for (int y = tb->y0; y < tb->y1; ++y) {
      const uint8_t* m = mask->row(y);
      for (int x = tb->x0; x < tb->x1; ++x)
        if (m[x]) f(img.at(x, y));
    }
    return true;
  }
  if (!box) return false;
  const long long x0 = std::max<long long>(0, box->x), y0 = std::max<long long>(0, box->y);
  const long long x1 = std::min<long long>(img.width(), static_cast<long long>(box->x) + box->w);
  const long long y1 = std::min<long long>(img.height(), static_cast<long long>(box->y) + box->h);
  if (x1 <= x0 || y1 <= y0) return false;
  for (long long y = y0; y < y1; ++y) {
    for (long long x = x0; x < x1; ++x) f(img.at(static_cast<int>(x), static_cast<int>(y)));
  }
  return true;
}

// Median of the values whose counts are given per offset 0..15 above `base`;
// for an even count the mean of the two middle values, truncated.
int median(const std::array<long long, 16>& counts, long long n, int base) {
  auto value_at = [&](long long k) {  // k-th smallest, from 0
    long long seen = 0;
    for (int v = 0; v < 16; ++v) {
      seen += counts[static_cast<size_t>(v)];
      if (k < seen) return base + v;
    }
    return base + 15;
  };
  if (n % 2 == 1) return value_at(n / 2);
  return (value_at(n / 2 - 1) + value_at(n / 2)) / 2;
}

}  // namespace

raster::Rgb auto_fill_color(const raster::RgbImage& img, const raster::Mask* mask,
                            const std::optional<raster::BoxI>& box, raster::Rgb fallback) {
  std::vector<long long> counts(4096, 0);
  long long total = 0;
  if (!for_each_sampled(img, mask, box, [&](const uint8_t* p) {
        ++counts[static_cast<size_t>(key_of(p))];
        ++total;
      }))
    return fallback;
  if (total == 0) return fallback;
  int win = 0;
  for (int k = 1; k < 4096; ++k)
    if (counts[static_cast<size_t>(k)] > counts[static_cast<size_t>(win)]) win = k;

  std::array<std::array<long long, 16>, 3> ch{};
  for_each_sampled(img, mask, box, [&](const uint8_t* p) {
    if (key_of(p) != win) return;
    for (int c = 0; c < 3; ++c) ++ch[static_cast<size_t>(c)][p[c] & 15];
  });
  const long long n = counts[static_cast<size_t>(win)];
  const int qr = win >> 8, qg = (win >> 4) & 15, qb = win & 15;
  return raster::Rgb{static_cast<uint8_t>(median(ch[0], n, 16 * qr)), static_cast<uint8_t>(median(ch[1], n, 16 * qg)),
                     static_cast<uint8_t>(median(ch[2], n, 16 * qb))};
}

}  // namespace typeset
