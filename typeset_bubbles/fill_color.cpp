/*
 * Finds the colour that dominates an area in two passes over the same pixels: the first counts
 * them in 4096 coarse colour groups, the second takes channel medians inside the largest group.
 * Both public overloads reduce their input to a mask and a clipped rectangle, or to nothing, and
 * hand that to dominant_color. The coarse groups let slightly noisy paper count as one colour,
 * while the medians bring back exact levels.
 */
#include "typeset_bubbles/fill_color.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "raster/mask_ops.h"

namespace typeset {

namespace {

// Packs the top four bits of the channels into 0..4095. For example (250, 243, 18) gives 15, 15, 1
// and so 15 * 256 + 15 * 16 + 1 = 4081.
inline int key_of(const uint8_t* p) { return ((p[0] >> 4) << 8) | ((p[1] >> 4) << 4) | (p[2] >> 4); }

// The pixels to sample: those under `mask` inside `area`, or, without a mask,
// all of `area`.
struct Sampled {
  // Borrowed, not owned; null means that the whole area counts.
  const raster::Mask* mask = nullptr;
  raster::Bounds area;
};

// None when there is nothing to sample.
std::optional<Sampled> sampled_pixels(const raster::RgbImage& img, const raster::Mask* mask,
                                      const std::optional<raster::BoxI>& box) {
  if (mask) {
    if (mask->width() != img.width() || mask->height() != img.height())
      throw std::invalid_argument("auto_fill_color: the mask's size differs from the image's");
    const std::optional<raster::Bounds> tb = raster::true_bounds(*mask);
    if (!tb) return std::nullopt;
    return Sampled{mask, *tb};
  }
  if (!box) return std::nullopt;
  // Computed in long long so that x + w cannot overflow an int. A box at x = -5 with w = 20
  // becomes columns 0 to 15, end exclusive.
  const long long x0 = std::max<long long>(0, box->x), y0 = std::max<long long>(0, box->y);
  const long long x1 = std::min<long long>(img.width(), static_cast<long long>(box->x) + box->w);
  const long long y1 = std::min<long long>(img.height(), static_cast<long long>(box->y) + box->h);
  if (x1 <= x0 || y1 <= y0) return std::nullopt;
  return Sampled{nullptr, {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)}};
}

// Calls f with a pointer to the three channel bytes, row by row. The area must already lie inside
// the image, as nothing is checked here.
template <class F>
void for_each_sampled(const raster::RgbImage& img, const Sampled& s, F&& f) {
  for (int y = s.area.y0; y < s.area.y1; ++y) {
    const uint8_t* row = img.row(y);
    const uint8_t* m = s.mask ? s.mask->row(y) : nullptr;
    for (int x = s.area.x0; x < s.area.x1; ++x)
      if (!m || m[x]) f(row + 3 * static_cast<size_t>(x));
  }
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
  // With n = 4, base 240 and two pixels each at offsets 3 and 5, the middle values are 243 and
  // 245, giving 244.
  if (n % 2 == 1) return value_at(n / 2);
  return (value_at(n / 2 - 1) + value_at(n / 2)) / 2;
}

raster::Rgb dominant_color(const raster::RgbImage& img, const std::optional<Sampled>& sampled, raster::Rgb fallback);

}  // namespace

raster::Rgb auto_fill_color(const raster::RgbImage& img, const raster::Mask* mask,
                            const std::optional<raster::BoxI>& box, raster::Rgb fallback) {
  return dominant_color(img, sampled_pixels(img, mask, box), fallback);
}

raster::Rgb auto_fill_color(const raster::RgbImage& img, const raster::Mask& mask, const raster::Bounds& within,
                            raster::Rgb fallback) {
  if (mask.width() != img.width() || mask.height() != img.height())
    throw std::invalid_argument("auto_fill_color: the mask's size differs from the image's");
  // Clipped because the rows are indexed without further checks.
  const raster::Bounds b{std::max(0, within.x0), std::max(0, within.y0), std::min(img.width(), within.x1),
                         std::min(img.height(), within.y1)};
  if (b.width() <= 0 || b.height() <= 0) return fallback;
  return dominant_color(img, Sampled{&mask, b}, fallback);
}

namespace {

raster::Rgb dominant_color(const raster::RgbImage& img, const std::optional<Sampled>& sampled, raster::Rgb fallback) {
  if (!sampled) return fallback;
  std::vector<long long> counts(4096, 0);
  for_each_sampled(img, *sampled, [&](const uint8_t* p) { ++counts[static_cast<size_t>(key_of(p))]; });
  int win = 0;
  // The strict comparison keeps the smaller key on a tie.
  for (int k = 1; k < 4096; ++k)
    if (counts[static_cast<size_t>(k)] > counts[static_cast<size_t>(win)]) win = k;

  std::array<std::array<long long, 16>, 3> ch{};
  for_each_sampled(img, *sampled, [&](const uint8_t* p) {
    if (key_of(p) != win) return;
    // The low four bits are the offset inside the group: 250 is 240 + 10, so it counts at 10 and
    // the median adds 240 back.
    for (int c = 0; c < 3; ++c) ++ch[static_cast<size_t>(c)][p[c] & 15];
  });
  const long long n = counts[static_cast<size_t>(win)];
  const int qr = win >> 8, qg = (win >> 4) & 15, qb = win & 15;
  if (n == 0) return fallback;  // a mask with nothing set within its bounds
  return raster::Rgb{static_cast<uint8_t>(median(ch[0], n, 16 * qr)), static_cast<uint8_t>(median(ch[1], n, 16 * qg)),
                     static_cast<uint8_t>(median(ch[2], n, 16 * qb))};
}

}  // namespace
}  // namespace typeset
