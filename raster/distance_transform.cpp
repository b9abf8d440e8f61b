#include "raster/distance_transform.h"

#include <algorithm>
#include <stdexcept>

namespace raster {

namespace {

// Column pass: g = distance to the nearest target in the same column (or to
// the row beyond the raster when it counts), `inf` and beyond meaning none.
void column_pass(const Mask& m, uint8_t target, bool outside, int32_t inf, int32_t* __restrict g) {
  const int w = m.width(), h = m.height();
  const size_t sw = static_cast<size_t>(w);
  {
    const uint8_t* __restrict row = m.row(0);
    const int32_t start = outside ? 1 : inf;
    for (int x = 0; x < w; ++x) g[x] = ((row[x] != 0) == target) ? 0 : start;
  }
  for (int y = 1; y < h; ++y) {
    const uint8_t* __restrict row = m.row(y);
    const int32_t* __restrict up = g + static_cast<size_t>(y - 1) * sw;
    int32_t* __restrict cur = g + static_cast<size_t>(y) * sw;
    const int n = w;
    const int32_t cap = inf;
    for (int x = 0; x < n; ++x) {
      const int32_t v = std::min(up[x] + 1, cap);
      cur[x] = ((row[x] != 0) == target) ? 0 : v;
    }
  }
  if (outside) {
    int32_t* __restrict last = g + static_cast<size_t>(h - 1) * sw;
    for (int x = 0; x < w; ++x) last[x] = std::min(last[x], 1);
  }
  for (int y = h - 2; y >= 0; --y) {
    const int32_t* __restrict down = g + static_cast<size_t>(y + 1) * sw;
    int32_t* __restrict cur = g + static_cast<size_t>(y) * sw;
    const int n = w;
    for (int x = 0; x < n; ++x) cur[x] = std::min(cur[x], down[x] + 1);
  }
}

// Row pass over one row (Meijster et al.): the lower envelope of the
// parabolas (x - i)^2 + g(i)^2. Columns without a target (g = inf) are left
// out: they can only matter in a row where no column has one. The parabolas'
// crossing points are floored quotients of integers below w^2 + h^2 < 2^31 by
// divisors below 2w < 2^17; the double quotient is then within 2^-22 of the
// true one, while a true quotient that is not an integer lies more than 2^-17
// from one, so flooring the double gives the exact result, sooner than an
// integer division does.
void row_pass(int32_t* __restrict row, int w, int32_t inf, bool outside, int64_t none_from, int64_t* __restrict f,
              int* __restrict s, int* __restrict t) {
  int q = -1;
  for (int u = 0; u < w; ++u) {
    if (row[u] >= inf) continue;
    const int64_t fu = static_cast<int64_t>(row[u]) * row[u];
    f[u] = fu;
    // Pop the parabolas that u's lies below at the start of their segment.
    while (q >= 0) {
      const int64_t dt = t[q] - s[q], du = t[q] - u;
      if (dt * dt + f[s[q]] <= du * du + fu) break;
      --q;
    }
    if (q < 0) {
      q = 0;
      s[0] = u;
      t[0] = 0;
      continue;
    }
    const int i = s[q];
    int64_t sep;
    if (fu == f[i]) {  // equal heights (runs of targets, plateaus) cross midway
      sep = (static_cast<int64_t>(u) + i) >> 1;
    } else {
      const int64_t num = static_cast<int64_t>(u) * u - static_cast<int64_t>(i) * i + fu - f[i];
      // u's parabola is not below s[q]'s at t[q] >= 0, so they cross at or
      // after it: the quotient is not negative and truncating floors it.
      sep = static_cast<int64_t>(static_cast<double>(num) / static_cast<double>(2 * (u - i)));
    }
    if (sep + 1 < w) {
      ++q;
      s[q] = u;
      t[q] = static_cast<int>(sep + 1);
    }
  }
  if (q < 0) {  // no target in the whole row's columns
    for (int u = 0; u < w; ++u) {
      int64_t d = none_from;
      if (outside) {
        const int64_t e = std::min(u + 1, w - u);
        d = e * e;
      }
      row[u] = d >= none_from ? kNoTarget : static_cast<int32_t>(d);
    }
    return;
  }
  for (int u = w - 1; u >= 0; --u) {
    const int64_t du = u - s[q];
    int64_t d = du * du + f[s[q]];
    if (u == t[q]) --q;
    if (outside) {
      const int64_t e = std::min(u + 1, w - u);
      d = std::min(d, e * e);
    }
    row[u] = d >= none_from ? kNoTarget : static_cast<int32_t>(d);
  }
}

}  // namespace

void squared_distance_to(const Mask& m, bool target, bool outside_is_target, std::vector<int32_t>& out) {
  const int w = m.width(), h = m.height();
  if (static_cast<int64_t>(w) * w + static_cast<int64_t>(h) * h >= kNoTarget)
    throw std::length_error("squared_distance_to: raster too large for 32-bit squared distances");
  out.resize(m.pixel_count());
  if (m.empty()) return;
  // Any real distance is below (w + h)^2, so a column distance of w + h stands
  // for "no target in this column" and an envelope value reaching (w + h)^2
  // means no target at all.
  const int32_t inf = w + h;
  const int64_t none_from = static_cast<int64_t>(inf) * inf;
  column_pass(m, target ? 1 : 0, outside_is_target, inf, out.data());
  std::vector<int64_t> f(static_cast<size_t>(w));
  std::vector<int> s(static_cast<size_t>(w)), t(static_cast<size_t>(w));
  for (int y = 0; y < h; ++y) {
    row_pass(out.data() + static_cast<size_t>(y) * static_cast<size_t>(w), w, inf, outside_is_target, none_from,
             f.data(), s.data(), t.data());
  }
}

std::vector<int32_t> squared_distance_to(const Mask& m, bool target, bool outside_is_target) {
  std::vector<int32_t> out;
  squared_distance_to(m, target, outside_is_target, out);
  return out;
}

}  // namespace raster
