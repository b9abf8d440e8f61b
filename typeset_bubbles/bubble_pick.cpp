#include "typeset_bubbles/bubble_pick.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "raster/fill_holes.h"
#include "raster/flood_fill.h"

namespace typeset {

namespace {

constexpr uint8_t kPicked = 1;     // pixel of the component being returned
constexpr uint8_t kCandidate = 2;  // pixel of a component met in the snapping window

BubblePick refuse(const char* reason) {
  BubblePick p;
  p.reason = reason;
  return p;
}

// A light component touching the snapping window.
struct Candidate {
  int seed_x, seed_y;
  raster::FloodResult fill;
  int in_window;
};

}  // namespace

// The page-sized result doubles as the mark raster of the flood fills, so the
// only page-sized memory is the returned mask, and only the picked component
// (or, when snapping, the components meeting the window) is ever visited. The
// component found is the same as a labelling of the whole page would give: a
// flood fill reaches exactly one 4-connected component, and the window's tie
// rule compares first pixels in scan order, which is what component numbers
// order.
BubblePick bubble_mask_at(const raster::RgbImage& img, double x, double y, int light_thresh, double max_area_ratio,
                          int min_area, int snap_radius) {
  const int W = img.width(), H = img.height();
  const double tx = std::trunc(x), ty = std::trunc(y);
  if (!(tx >= 0 && tx < W && ty >= 0 && ty < H)) return refuse(kPickOutsideImage);
  const int cx = static_cast<int>(tx), cy = static_cast<int>(ty);

  auto light = [&](int px, int py) {
    const uint8_t* p = img.at(px, py);
    return std::min({p[0], p[1], p[2]}) > light_thresh;
  };
  raster::Mask out(W, H, 0);
  auto open = [&](int px, int py) { return *out.at(px, py) == 0 && light(px, py); };
  auto mark = [&](uint8_t v) {
    return [&out, v](int py, int x0, int x1) { std::memset(out.at(x0, py), v, static_cast<size_t>(x1 - x0)); };
  };

  raster::FloodResult comp;
  if (light(cx, cy)) {
    comp = raster::flood_fill_4(W, H, cx, cy, open, mark(kPicked));
  } else {
    const int r = snap_radius;
    const int wx0 = std::max(0, cx - r), wx1 = std::min(W - 1, cx + r);
    const int wy0 = std::max(0, cy - r), wy1 = std::min(H - 1, cy + r);
    std::vector<Candidate> cands;
    int marked_in_window = 0;
    for (int wy = wy0; wy <= wy1; ++wy) {
      for (int wx = wx0; wx <= wx1; ++wx) {
        if (!open(wx, wy)) continue;
        Candidate c{wx, wy, raster::flood_fill_4(W, H, wx, wy, open, mark(kCandidate)), 0};
        int now = 0;
        for (int yy = wy0; yy <= wy1; ++yy)
          for (int xx = wx0; xx <= wx1; ++xx) now += *out.at(xx, yy) == kCandidate;
        c.in_window = now - marked_in_window;
        marked_in_window = now;
        cands.push_back(c);
      }
    }
    if (cands.empty()) return refuse(kPickNoLightPixel);
    const Candidate* best = &cands[0];
    for (const Candidate& c : cands) {
      const bool earlier = c.fill.first_y < best->fill.first_y ||
                           (c.fill.first_y == best->fill.first_y && c.fill.first_x < best->fill.first_x);
      if (c.in_window > best->in_window || (c.in_window == best->in_window && earlier)) best = &c;
    }
    // Relabel the winner, then clear the others. Distinct components never
    // share an edge, so the refill stays inside the winner.
    auto open_cand = [&](int px, int py) { return *out.at(px, py) == kCandidate; };
    comp = raster::flood_fill_4(W, H, best->seed_x, best->seed_y, open_cand, mark(kPicked));
    for (const Candidate& c : cands) {
      if (&c == best) continue;
      for (int yy = c.fill.bounds.y0; yy < c.fill.bounds.y1; ++yy) {
        uint8_t* __restrict row = out.row(yy);
        const int a = c.fill.bounds.x0, b = c.fill.bounds.x1;
        for (int xx = a; xx < b; ++xx) row[xx] = row[xx] == kCandidate ? 0 : row[xx];
      }
    }
  }

  // Page guard, before any area test: a bubble never reaches the image's edges.
  const raster::Bounds b = comp.bounds;
  const int x0 = b.x0, y0 = b.y0, x1 = b.x1 - 1, y1 = b.y1 - 1;  // inclusive
  const int edges = (x0 <= 1) + (y0 <= 1) + (x1 >= W - 2) + (y1 >= H - 2);
  if (edges >= 3 || (x1 - x0 >= 0.9 * W && y1 - y0 >= 0.9 * H)) return refuse(kPickWholePage);

  const long long area = static_cast<long long>(raster::fill_holes_within(out, b));
  if (area < min_area) return refuse(kPickTooSmall);
  if (static_cast<double>(area) > static_cast<double>(H) * W * max_area_ratio) return refuse(kPickTooLarge);

  BubblePick pick;
  pick.mask = std::move(out);
  pick.bounds = b;
  pick.area = area;
  return pick;
}

}  // namespace typeset
