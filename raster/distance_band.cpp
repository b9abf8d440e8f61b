#include "raster/distance_band.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace raster {
namespace {

// A run of set pixels [a, b) of one row.
struct Run {
  int a, b;
};

// Appends the runs of one row. Whole 8-byte words that do not change state
// are skipped at once: masks are long runs of 0 or of 1.
void row_runs(const uint8_t* r, int w, std::vector<Run>& out) {
  constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  int x = 0;
  bool in = false;
  int start = 0;
  while (x < w) {
    if (x + 8 <= w) {
      uint64_t v;
      std::memcpy(&v, r + x, 8);
      const bool any_zero = ((v - kLow) & ~v & kHigh) != 0;
      if (in ? !any_zero : v == 0) {
        x += 8;
        continue;
      }
    }
    const bool set = r[x] != 0;
    if (set != in) {
      if (set)
        start = x;
      else
        out.push_back({start, x});
      in = set;
    }
    ++x;
  }
  if (in) out.push_back({start, w});
}

// The runs of a row eroded by k pixels on each side; an end at the raster's
// edge stays where it is, since beyond the edge nothing counts as unset.
// Intersected with `cur` into `out`.
void intersect_eroded(const std::vector<Run>& cur, const Run* row, const Run* row_end, int k, int w,
                      std::vector<Run>& out) {
  out.clear();
  auto it = cur.begin();
  for (const Run* r = row; r != row_end && it != cur.end(); ++r) {
    const int a = r->a == 0 ? 0 : r->a + k;
    const int b = r->b == w ? w : r->b - k;
    if (a >= b) continue;
    while (it != cur.end() && it->b <= a) ++it;
    for (auto j = it; j != cur.end() && j->a < b; ++j) {
      const int lo = std::max(a, j->a), hi = std::min(b, j->b);
      if (lo < hi) out.push_back({lo, hi});
    }
  }
}

}  // namespace

// The band is the mask less its interior, and a pixel is interior when every
// pixel of the raster within `radius` of it is set: for each row offset dy,
// the pixels of row y + dy within reach(dy) = floor(sqrt(radius^2 - dy^2))
// columns. So the interior of row y is the intersection, over dy, of row
// y + dy's runs eroded by reach(dy), which touches only run ends.
Mask inner_band(const Mask& m, int radius) {
  Mask out;
  inner_band(m, radius, out);
  return out;
}

void inner_band(const Mask& m, int radius, Mask& out) {
  const int w = m.width(), h = m.height();
  out.reset(w, h);
  if (radius < 1 || m.empty()) return;
  // No two pixels are farther apart than w + h, so a larger radius changes nothing.
  radius = std::min(radius, w + h);

  std::vector<int> reach(static_cast<size_t>(radius) + 1);
  {
    const int64_t r2 = static_cast<int64_t>(radius) * radius;
    int64_t k = radius;
    for (int d = 0; d <= radius; ++d) {
      while (k * k + static_cast<int64_t>(d) * d > r2) --k;
      reach[static_cast<size_t>(d)] = static_cast<int>(k);
    }
  }

  std::vector<Run> runs;
  std::vector<size_t> first(static_cast<size_t>(h) + 1);
  for (int y = 0; y < h; ++y) {
    first[static_cast<size_t>(y)] = runs.size();
    row_runs(m.row(y), w, runs);
  }
  first[static_cast<size_t>(h)] = runs.size();
  auto row_begin = [&](int y) { return runs.data() + first[static_cast<size_t>(y)]; };

  std::vector<Run> cur, next;
  for (int y = 0; y < h; ++y) {
    const Run* mb = row_begin(y);
    const Run* me = row_begin(y + 1);
    if (mb == me) continue;
    cur.clear();
    for (const Run* r = mb; r != me; ++r) {
      const int a = r->a == 0 ? 0 : r->a + radius, b = r->b == w ? w : r->b - radius;
      if (a < b) cur.push_back({a, b});
    }
    for (int dy = 1; dy <= radius && !cur.empty(); ++dy) {
      const int k = reach[static_cast<size_t>(dy)];
      if (y - dy >= 0) {
        intersect_eroded(cur, row_begin(y - dy), row_begin(y - dy + 1), k, w, next);
        cur.swap(next);
      }
      if (y + dy < h && !cur.empty()) {
        intersect_eroded(cur, row_begin(y + dy), row_begin(y + dy + 1), k, w, next);
        cur.swap(next);
      }
    }
    // Band = the row's runs less the interior runs (which lie inside them).
    uint8_t* o = out.row(y);
    auto in = cur.begin();
    for (const Run* r = mb; r != me; ++r) {
      int x = r->a;
      while (in != cur.end() && in->a < r->b) {
        if (in->a > x) std::memset(o + x, 1, static_cast<size_t>(in->a - x));
        x = std::max(x, in->b);
        ++in;
      }
      if (x < r->b) std::memset(o + x, 1, static_cast<size_t>(r->b - x));
    }
  }
}

}  // namespace raster
