#include "raster/morphology.h"

#include <algorithm>
#include <vector>

#include "raster/distance_transform.h"

namespace raster {

namespace {

// One distance buffer per thread, kept between calls: fresh pages cost more
// than the transform itself.
std::vector<int32_t>& distance_buffer() {
  thread_local std::vector<int32_t> buf;
  return buf;
}

// out = (d <= limit) or (d > limit), as 0/1 bytes.
void threshold(const int32_t* __restrict d, size_t n, int32_t limit, bool at_most, uint8_t* __restrict out) {
  if (at_most) {
    for (size_t i = 0; i < n; ++i) out[i] = d[i] <= limit;
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = d[i] > limit;
  }
}

Mask disk_threshold(const Mask& m, int r, bool dilate) {
  Mask out(m.width(), m.height(), 0);
  if (m.empty()) return out;
  std::vector<int32_t>& d = distance_buffer();
  // Dilation: within r of a true pixel. Erosion: farther than r from every
  // false pixel and from everything beyond the raster.
  squared_distance_to(m, dilate, !dilate, d);
  threshold(d.data(), d.size(), r * r, dilate, out.data());
  return out;
}

}  // namespace

Mask disk_element(int r) {
  r = std::max(r, 0);
  const int side = 2 * r + 1;
  Mask out(side, side, 0);
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) out.set(dx + r, dy + r, dx * dx + dy * dy <= r * r);
  return out;
}

Mask dilate_disk(const Mask& m, int r) { return r <= 0 ? m : disk_threshold(m, r, true); }

Mask erode_disk(const Mask& m, int r) { return r <= 0 ? m : disk_threshold(m, r, false); }

Mask close_disk(const Mask& m, int r) { return r <= 0 ? m : erode_disk(dilate_disk(m, r), r); }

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
