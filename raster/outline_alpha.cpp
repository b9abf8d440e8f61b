#include "raster/outline_alpha.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace raster {
namespace {

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_OUTLINE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_OUTLINE_CLONES
#endif

// dst[x] = min(dst[x], src[x] + add) for x in [0, n).
template <class T>
VELMORA_OUTLINE_CLONES void min_add(T* __restrict dst, const T* __restrict src, T add, size_t n) {
  for (size_t x = 0; x < n; ++x) {
    const T v = static_cast<T>(src[x] + add);
    dst[x] = v < dst[x] ? v : dst[x];
  }
}

// p[x] = 0 where m[x] is set, `far` elsewhere.
template <class T>
VELMORA_OUTLINE_CLONES void ink_costs(T* __restrict p, const uint8_t* __restrict m, T far, size_t n) {
  for (size_t x = 0; x < n; ++x) p[x] = m[x] ? 0 : far;
}

// o[x] = 255 where d2[x] <= full, else 0.
template <class T>
VELMORA_OUTLINE_CLONES void solid(uint8_t* __restrict o, const T* __restrict d2, T full, size_t n) {
  for (size_t x = 0; x < n; ++x) o[x] = d2[x] <= full ? 255 : 0;
}

// o[x] = value where d2[x] == key.
template <class T>
VELMORA_OUTLINE_CLONES void put_where(uint8_t* __restrict o, const T* __restrict d2, T key, uint8_t value, size_t n) {
  for (size_t x = 0; x < n; ++x) o[x] = d2[x] == key ? value : o[x];
}

bool sum_of_two_squares(int v) {
  for (int a = 0; a * a <= v; ++a) {
    const int b = static_cast<int>(std::lround(std::sqrt(static_cast<double>(v - a * a))));
    if (b * b == v - a * a) return true;
  }
  return false;
}

// The two passes in lanes of T. Every value is kept at most `far`, and far plus the
// largest square added must fit T.
template <class T>
void passes(const Mask& ink, int R, int far, GrayImage& out) {
  const int W = ink.width(), H = ink.height();
  const size_t w = static_cast<size_t>(W);
  const T tfar = static_cast<T>(far);

  // Only squared distances in (full, last] give partial coverage; the rest are 255 or 0.
  const int full = R * R - R, last = R * R + R;  // d <= R - 0.5, d < R + 0.5
  struct Level {
    T d2;
    uint8_t alpha;
  };
  thread_local std::vector<Level> levels;
  levels.clear();
  for (int d2 = full + 1; d2 <= last; ++d2) {
    if (!sum_of_two_squares(d2)) continue;  // no pair of pixels is that far apart
    const double o = std::clamp(R + 0.5 - std::sqrt(static_cast<double>(d2)), 0.0, 1.0);
    levels.push_back({static_cast<T>(d2), static_cast<uint8_t>(std::nearbyint(255.0 * o))});
  }

  // The ink costs in one padded buffer: rows of stride S = W + R whose last R values
  // are far (they are also the next row's left margin), and R far rows above and below
  // with R more values either side, so both passes run over the whole buffer at once
  // and never read outside it.
  const size_t r = static_cast<size_t>(R);
  const size_t S = w + r, rows = static_cast<size_t>(H) + 2 * r;
  const size_t n = rows * S + 2 * r;
  thread_local std::vector<T> costs, h, d2;
  costs.assign(n, tfar);
  for (int y = 0; y < H; ++y) ink_costs<T>(costs.data() + r + (static_cast<size_t>(y) + r) * S, ink.row(y), tfar, w);

  // Pass 1, along rows: h(i) = min over |k| <= R of costs(i + k) + k^2.
  h.assign(costs.begin(), costs.end());
  for (int k = 1; k <= R; ++k) {
    const T k2 = static_cast<T>(k * k);
    min_add<T>(h.data() + r, costs.data() + r - k, k2, n - 2 * r);
    min_add<T>(h.data() + r, costs.data() + r + k, k2, n - 2 * r);
  }

  // Pass 2, along columns, over the image rows: d2(i) = min over |j| <= R of
  // h(i + j * S) + j^2.
  const size_t first = r + r * S, count = static_cast<size_t>(H) * S;
  d2.assign(h.begin() + static_cast<std::ptrdiff_t>(first), h.begin() + static_cast<std::ptrdiff_t>(first + count));
  for (int j = 1; j <= R; ++j) {
    const T j2 = static_cast<T>(j * j);
    const size_t off = static_cast<size_t>(j) * S;
    min_add<T>(d2.data(), h.data() + first - off, j2, count);
    min_add<T>(d2.data(), h.data() + first + off, j2, count);
  }

  thread_local std::vector<uint8_t> o;
  o.resize(count);
  solid<T>(o.data(), d2.data(), static_cast<T>(full), count);
  for (const Level& l : levels) put_where<T>(o.data(), d2.data(), l.d2, l.alpha, count);
  for (int y = 0; y < H; ++y) std::memcpy(out.row(y), o.data() + static_cast<size_t>(y) * S, w);
}

}  // namespace

void outline_alpha(const Mask& ink, int width, GrayImage& out) {
  const int W = ink.width(), H = ink.height();
  out.reset(W, H, 0);
  if (width < 1 || W == 0 || H == 0) return;
  const int R = std::min(width, kMaxOutlineWidth);
  // Values above R^2 + R give no coverage, so R^2 + R + 1 stands for "far"; byte lanes
  // (twice as many per instruction) hold it while far + R^2 stays below 256.
  const int far = R * R + R + 1;
  if (far + R * R <= 255)
    passes<uint8_t>(ink, R, far, out);
  else
    passes<uint16_t>(ink, R, far, out);
}

GrayImage outline_alpha(const Mask& ink, int width) {
  GrayImage out;
  outline_alpha(ink, width, out);
  return out;
}

}  // namespace raster
