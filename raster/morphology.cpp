#include "raster/morphology.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace raster {

namespace {

// floor(sqrt(v)) for v >= 0, exactly.
int isqrt(int64_t v) {
  int64_t s = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
  while (s * s > v) --s;
  while ((s + 1) * (s + 1) <= v) ++s;
  return static_cast<int>(s);
}

constexpr int kBlock = 16;  // columns settled together when alike
enum BlockKind : uint8_t { kMixed, kAllTargets, kNoneNear };

// A pixel p lies within r of a target q when (px - qx)^2 + (py - qy)^2 <= r^2.
// With g(x) the vertical distance from row y to the nearest target of column
// x, that holds for some q exactly when |px - x| <= half[g(x)] for some column
// x, half[g] = floor(sqrt(r^2 - g^2)) being the disc's half chord at height g.
// So each row is two sweeps of running reaches (rightward max of x + half,
// leftward min of x - half) over column distances capped at r + 1 (too far,
// half -1), which fit the small type T. The distances below a row come from
// one bottom-up pass; those above are carried along while the rows are swept.
template <class T>
void within_disk_t(const Mask& m, uint8_t target, bool outside, int r, bool invert, Mask& out) {
  const int w = m.width(), h = m.height();
  const size_t sw = static_cast<size_t>(w);
  const T cap = static_cast<T>(r + 1);
  // Scratch kept per thread between calls: fresh pages cost more than the work.
  thread_local std::vector<int> half;
  thread_local std::vector<T> below_buf;
  thread_local std::vector<uint8_t> kinds_buf;
  half.resize(static_cast<size_t>(r) + 2);
  for (int g = 0; g <= r; ++g) half[static_cast<size_t>(g)] = isqrt(static_cast<int64_t>(r) * r - static_cast<int64_t>(g) * g);
  half[static_cast<size_t>(r) + 1] = -1;
  const int* __restrict hv = half.data();

  // below[y * w + x]: distance from row y down to the nearest target of column x.
  below_buf.resize(m.pixel_count() + 2 * sw);
  T* __restrict below = below_buf.data();
  T* __restrict up = below + m.pixel_count();  // one row: distance up to the nearest target
  T* __restrict g = up + sw;                   // one row: the nearer of the two
  kinds_buf.resize(sw / kBlock + 1);
  uint8_t* __restrict kinds = kinds_buf.data();
  T zeros[kBlock], caps[kBlock];
  std::fill(zeros, zeros + kBlock, T{0});
  std::fill(caps, caps + kBlock, cap);
  {
    const T start = outside ? T{1} : cap;
    const uint8_t* __restrict row = m.row(h - 1);
    T* __restrict b = below + static_cast<size_t>(h - 1) * sw;
    for (int x = 0; x < w; ++x) b[x] = (row[x] != 0) == (target != 0) ? T{0} : start;
    for (int y = h - 2; y >= 0; --y) {
      const uint8_t* __restrict mr = m.row(y);
      const T* __restrict next = below + static_cast<size_t>(y + 1) * sw;
      T* __restrict cur = below + static_cast<size_t>(y) * sw;
      const int n = w;
      const uint8_t tg = target;
      for (int x = 0; x < n; ++x) {
        const T v = next[x] < cap ? static_cast<T>(next[x] + 1) : cap;
        cur[x] = (mr[x] != 0) == (tg != 0) ? T{0} : v;
      }
    }
  }
  // Rightward, the raster's edge at -1 reaches r - 1; leftward, the edge at w reaches w - r.
  const int right_start = outside ? r - 1 : INT_MIN / 2;
  const int left_start = outside ? w - r : INT_MAX / 2;
  const uint8_t flip = invert ? 1 : 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* __restrict mr = m.row(y);
    const T* __restrict b = below + static_cast<size_t>(y) * sw;
    const int n = w;
    const uint8_t tg = target;
    if (y == 0) {
      const T start = outside ? T{1} : cap;
      for (int x = 0; x < n; ++x) up[x] = (mr[x] != 0) == (tg != 0) ? T{0} : start;
    } else {
      for (int x = 0; x < n; ++x) {
        const T v = up[x] < cap ? static_cast<T>(up[x] + 1) : cap;
        up[x] = (mr[x] != 0) == (tg != 0) ? T{0} : v;
      }
    }
    for (int x = 0; x < n; ++x) g[x] = std::min(up[x], b[x]);
    // m's row y has been read; `out` may be `m`. Blocks in which every column
    // is a target (g 0) or none comes near (g = cap) are settled at once, so
    // only the band near the targets' edges is swept pixel by pixel.
    uint8_t* __restrict o = out.row(y);
    const int blocks = n / kBlock, tail = blocks * kBlock;
    for (int k = 0; k < blocks; ++k) {
      const T* blk = g + k * kBlock;
      kinds[k] = std::memcmp(blk, zeros, sizeof zeros) == 0 ? kAllTargets
                 : std::memcmp(blk, caps, sizeof caps) == 0 ? kNoneNear
                                                            : kMixed;
    }
    int reach = right_start;
    for (int k = 0; k < blocks; ++k) {
      const int x0 = k * kBlock;
      if (kinds[k] == kNoneNear) {
        for (int i = 0; i < kBlock; ++i) o[x0 + i] = x0 + i <= reach;
      } else if (kinds[k] == kAllTargets) {
        reach = std::max(reach, x0 + kBlock - 1 + r);
        std::memset(o + x0, 1, kBlock);
      } else {
        for (int x = x0; x < x0 + kBlock; ++x) {
          reach = std::max(reach, x + hv[g[x]]);
          o[x] = reach >= x;
        }
      }
    }
    for (int x = tail; x < n; ++x) {
      reach = std::max(reach, x + hv[g[x]]);
      o[x] = reach >= x;
    }
    reach = left_start;
    for (int x = n - 1; x >= tail; --x) {
      reach = std::min(reach, x - hv[g[x]]);
      o[x] = static_cast<uint8_t>((o[x] | (reach <= x)) ^ flip);
    }
    for (int k = blocks - 1; k >= 0; --k) {
      const int x0 = k * kBlock;
      if (kinds[k] == kNoneNear) {
        for (int i = 0; i < kBlock; ++i) o[x0 + i] = static_cast<uint8_t>((o[x0 + i] | (x0 + i >= reach)) ^ flip);
      } else if (kinds[k] == kAllTargets) {
        reach = std::min(reach, x0 - r);
        std::memset(o + x0, 1 ^ flip, kBlock);
      } else {
        for (int x = x0 + kBlock - 1; x >= x0; --x) {
          reach = std::min(reach, x - hv[g[x]]);
          o[x] = static_cast<uint8_t>((o[x] | (reach <= x)) ^ flip);
        }
      }
    }
  }
}

}  // namespace

void within_disk(const Mask& m, bool target, bool outside_is_target, int r, bool invert, Mask& out) {
  const int w = m.width(), h = m.height();
  if (&out != &m && (out.width() != w || out.height() != h)) out.reset(w, h);
  if (m.empty()) return;
  if (r < 0) {  // nothing lies within a negative distance
    std::fill(out.bytes().begin(), out.bytes().end(), static_cast<uint8_t>(invert));
    return;
  }
  // Beyond w + h + 2 every distance that occurs is within r already.
  r = std::min(r, w + h + 2);
  const uint8_t t = target ? 1 : 0;
  if (r + 1 < 255)
    within_disk_t<uint8_t>(m, t, outside_is_target, r, invert, out);
  else if (r + 1 < 65535)
    within_disk_t<uint16_t>(m, t, outside_is_target, r, invert, out);
  else
    within_disk_t<uint32_t>(m, t, outside_is_target, r, invert, out);
}

Mask disk_element(int r) {
  r = std::max(r, 0);
  const int side = 2 * r + 1;
  Mask out(side, side, 0);
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) out.set(dx + r, dy + r, dx * dx + dy * dy <= r * r);
  return out;
}

Mask dilate_disk(const Mask& m, int r) {
  if (r <= 0) return m;
  Mask out;
  within_disk(m, true, false, r, false, out);
  return out;
}

// Erosion: kept when no false pixel and no position beyond the raster lies
// within the disc.
Mask erode_disk(const Mask& m, int r) {
  if (r <= 0) return m;
  Mask out;
  within_disk(m, false, true, r, true, out);
  return out;
}

Mask close_disk(const Mask& m, int r) {
  if (r <= 0) return m;
  Mask out;
  within_disk(m, true, false, r, false, out);
  within_disk(out, false, true, r, true, out);
  return out;
}
// The 3 x 3 square is separable: a horizontal pass over three pixels of a row,
// then a vertical pass over three such rows, kept in a ring of row buffers.
namespace {

void horizontal3(const uint8_t* __restrict in, int w, bool dilate, uint8_t* __restrict out) {
  if (w == 1) {
    out[0] = dilate ? in[0] != 0 : 0;
    return;
  }
  if (dilate) {
    out[0] = (in[0] | in[1]) != 0;
    for (int x = 1; x + 1 < w; ++x) out[x] = (in[x - 1] | in[x] | in[x + 1]) != 0;
    out[w - 1] = (in[w - 2] | in[w - 1]) != 0;
  } else {
    // The pixel beyond either end counts as false.
    out[0] = 0;
    for (int x = 1; x + 1 < w; ++x) out[x] = (in[x - 1] != 0) & (in[x] != 0) & (in[x + 1] != 0);
    out[w - 1] = 0;
  }
}

void square3(const Mask& in, Mask& out, bool dilate) {
  const int w = in.width(), h = in.height();
  if (out.width() != w || out.height() != h) out = Mask(w, h, 0);
  if (in.empty()) return;
  const size_t sw = static_cast<size_t>(w);
  std::vector<uint8_t> ring(3 * sw);
  auto slot = [&](int y) { return ring.data() + static_cast<size_t>(y % 3) * sw; };
  horizontal3(in.row(0), w, dilate, slot(0));
  if (h > 1) horizontal3(in.row(1), w, dilate, slot(1));
  for (int y = 0; y < h; ++y) {
    uint8_t* __restrict o = out.row(y);
    const uint8_t* __restrict mid = slot(y);
    const int n = w;
    if (dilate) {
      const uint8_t* __restrict up = y > 0 ? slot(y - 1) : mid;
      const uint8_t* __restrict down = y + 1 < h ? slot(y + 1) : mid;
      for (int x = 0; x < n; ++x) o[x] = up[x] | mid[x] | down[x];
    } else if (y == 0 || y + 1 == h) {
      std::fill(o, o + n, uint8_t{0});  // the row beyond counts as false
    } else {
      const uint8_t* __restrict up = slot(y - 1);
      const uint8_t* __restrict down = slot(y + 1);
      for (int x = 0; x < n; ++x) o[x] = up[x] & mid[x] & down[x];
    }
    // Row y - 1 is done with; its slot takes row y + 2.
    if (y + 2 < h) horizontal3(in.row(y + 2), w, dilate, slot(y + 2));
  }
}

}  // namespace

void dilate_square3(const Mask& in, Mask& out) { square3(in, out, true); }
void erode_square3(const Mask& in, Mask& out) { square3(in, out, false); }

Mask dilate_square3(const Mask& m) {
  Mask out;
  square3(m, out, true);
  return out;
}

Mask erode_square3(const Mask& m) {
  Mask out;
  square3(m, out, false);
  return out;
}

Mask open_square3(const Mask& m) { return dilate_square3(erode_square3(m)); }

}  // namespace raster
