/*
 * Turns rectangles, ellipses, rounded rectangles and polygons into horizontal runs of pixels, one
 * raster row at a time. The shapes work out which columns a row needs, and put_span clips that run
 * and writes the bytes, so a shape may lie partly or wholly off the raster. Curved shapes get
 * their ends from closed_span, which counts a centre on the curve as inside, while fill_polygon
 * does its own half-open rounding. Real positions become ints through clamp_index, with limits
 * chosen so that a run beyond either side comes out empty.
 */
#include "raster/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace raster {
namespace {

// Converts a real pixel index to int, clamped so that far-away geometry never overflows.
int clamp_index(double v, int lo, int hi) {
  if (!(v >= lo)) return lo;  // also NaN
  if (v > hi) return hi;
  // Callers pass values already rounded by ceil or floor, so the cast drops no fraction, and after
  // the two tests v fits an int.
  return static_cast<int>(v);
}

template <int C>
void put_span(Raster<C>& img, int j, int i0, int i1, const PixelArg<C>& value) {
  i0 = std::max(i0, 0);
  i1 = std::min(i1, img.width() - 1);
  if (i1 < i0 || j < 0 || j >= img.height()) return;
  // at() does no bounds check, so the pointer is formed only once the run is known to be non-empty
  // and inside the raster.
  uint8_t* p = img.at(i0, j);
  if constexpr (C == 1) {
    std::memset(p, value[0], static_cast<size_t>(i1 - i0 + 1));
  } else {
    for (int i = i0; i <= i1; ++i, p += C) std::memcpy(p, value.data(), C);
  }
}

// Pixels whose centres i + 0.5 lie in the closed interval [c - hw, c + hw].
// Splitting c - 0.5 into its floor and fraction keeps the two ends mirror
// images of each other for whole and half-whole centres, whatever the magnitude of c.
void closed_span(double c, double hw, int limit, int& i0, int& i1) {
  const double c0 = c - 0.5;
  const double f = std::floor(c0);
  const double fr = c0 - f;
  // The limits make an off-raster interval empty: wholly before the start gives -1 and -2, wholly
  // past the end limit + 1 and limit. For c = 5 and hw = 2, f is 4 and fr is 0.5, so i0 = 4 +
  // ceil(-1.5) = 3 and i1 = 4 + floor(2.5) = 6.
  i0 = clamp_index(f + std::ceil(fr - hw), -1, limit + 1);
  i1 = clamp_index(f + std::floor(fr + hw), -2, limit);
}

// Half-width of the ellipse's chord through the row whose centre is yc, or a
// negative value when the row misses the ellipse.
double ellipse_chord(double cy, double rx, double ry, double yc) {
  const double t = (yc - cy) / ry;
  const double q = 1.0 - t * t;
  // A row that just touches the ellipse has q = 0 and a half-width of 0, which still counts as a
  // hit.
  if (q < 0.0) return -1.0;
  return rx * std::sqrt(q);
}

}  // namespace

template <int C>
void fill_rect(Raster<C>& img, int x0, int y0, int x1, int y1, PixelArg<C> value) {
  for (int j = std::max(0, y0); j <= std::min(y1, img.height() - 1); ++j) put_span(img, j, x0, x1, value);
}

template <int C>
void draw_rect_outline(Raster<C>& img, int x0, int y0, int x1, int y1, int width, PixelArg<C> value) {
  if (width <= 0 || x1 < x0 || y1 < y0) return;
  // Opposite bands that meet or overlap cover the whole box: width 5 on columns 0..9 gives 10 >=
  // 10.
  if (2 * width >= x1 - x0 + 1 || 2 * width >= y1 - y0 + 1) return fill_rect(img, x0, y0, x1, y1, value);
  fill_rect(img, x0, y0, x1, y0 + width - 1, value);
  fill_rect(img, x0, y1 - width + 1, x1, y1, value);
  // The side bands leave out the rows of the top and bottom bands, so no pixel is written twice.
  fill_rect(img, x0, y0 + width, x0 + width - 1, y1 - width, value);
  fill_rect(img, x1 - width + 1, y0 + width, x1, y1 - width, value);
}

template <int C>
void fill_ellipse(Raster<C>& img, double cx, double cy, double rx, double ry, PixelArg<C> value) {
  // The negated tests also reject NaN, and they keep ellipse_chord from dividing by zero.
  if (!(rx > 0.0) || !(ry > 0.0)) return;
  int j0, j1;
  closed_span(cy, ry, img.height() - 1, j0, j1);
  for (int j = std::max(j0, 0); j <= j1; ++j) {
    const double hw = ellipse_chord(cy, rx, ry, j + 0.5);
    if (hw < 0.0) continue;
    int i0, i1;
    closed_span(cx, hw, img.width() - 1, i0, i1);
    put_span(img, j, i0, i1, value);
  }
}

template <int C>
void stroke_ellipse_inside(Raster<C>& img, double cx, double cy, double rx, double ry, double width,
                           PixelArg<C> value) {
  if (!(rx > 0.0) || !(ry > 0.0) || !(width > 0.0)) return;
  const double irx = rx - width, iry = ry - width;
  if (!(irx > 0.0) || !(iry > 0.0)) return fill_ellipse(img, cx, cy, rx, ry, value);
  int j0, j1;
  closed_span(cy, ry, img.height() - 1, j0, j1);
  for (int j = std::max(j0, 0); j <= j1; ++j) {
    const double yc = j + 0.5;
    const double hw = ellipse_chord(cy, rx, ry, yc);
    if (hw < 0.0) continue;
    int i0, i1;
    closed_span(cx, hw, img.width() - 1, i0, i1);
    const double ihw = ellipse_chord(cy, irx, iry, yc);
    int n0 = i1 + 1, n1 = i1;  // empty hole by default
    if (ihw >= 0.0) closed_span(cx, ihw, img.width() - 1, n0, n1);
    // A hole lying wholly off the raster also comes back with n1 < n0, and the visible run is then
    // painted whole.
    if (n1 < n0) {
      put_span(img, j, i0, i1, value);
    } else {
      // With centre (5, 5), both half-axes 5 and width 2, row 4 has the outer run 0..9 and the
      // hole 2..7, which leaves 0..1 and 8..9.
      put_span(img, j, i0, std::min(i1, n0 - 1), value);
      put_span(img, j, std::max(i0, n1 + 1), i1, value);
    }
  }
}

template <int C>
void fill_rounded_rect(Raster<C>& img, int x0, int y0, int x1, int y1, double r, PixelArg<C> value) {
  if (x1 < x0 || y1 < y0) return;
  const double X0 = x0, X1 = x1 + 1.0, Y0 = y0, Y1 = y1 + 1.0;
  // Keeps X0 + r <= X1 - r, so the left corner centre never passes the right one. With r as the
  // first argument a NaN survives std::min and falls to the plain rectangle below.
  r = std::min(r, std::min(X1 - X0, Y1 - Y0) / 2.0);
  if (!(r > 0.0)) return fill_rect(img, x0, y0, x1, y1, value);
  for (int j = std::max(0, y0); j <= std::min(y1, img.height() - 1); ++j) {
    const double yc = j + 0.5;
    double dy = 0.0;
    if (yc < Y0 + r)
      dy = (Y0 + r) - yc;
    else if (yc > Y1 - r)
      dy = yc - (Y1 - r);
    if (dy <= 0.0) {
      put_span(img, j, x0, x1, value);
      continue;
    }
    const double q = r * r - dy * dy;
    if (q < 0.0) continue;
    const double hc = std::sqrt(q);
    int a0, a1, b0, b1;
    closed_span(X0 + r, hc, img.width() - 1, a0, a1);  // left corner circle
    closed_span(X1 - r, hc, img.width() - 1, b0, b1);  // right corner circle
    // The run goes from the left circle's first column to the right circle's last. For the box
    // 0..9 by 0..9 with r = 3, row 0 has dy = 2.5 and hc about 1.66, giving columns 1..8.
    put_span(img, j, std::max(a0, x0), std::min(b1, x1), value);
  }
}

template <int C>
void fill_polygon(Raster<C>& img, std::span<const PointD> pts, PixelArg<C> value) {
  const size_t n = pts.size();
  if (n < 3 || img.empty()) return;
  struct Edge {
    double xa, ya, xb, yb;  // top end first
    int dir;                // +1 running down, -1 running up
    int j0, j1;             // rows whose centres it crosses
  };
  std::vector<Edge> edges;
  edges.reserve(n);
  const int h = img.height();
  for (size_t k = 0; k < n; ++k) {
    PointD p = pts[k], q = pts[(k + 1) % n];
    // Edges are all checked before any pixel is written, so one non-finite point leaves the raster
    // untouched.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) return;
    // A horizontal edge crosses no row in the half-open rule, and its zero height would be a
    // divisor below.
    if (p.y == q.y) continue;
    int dir = 1;
    if (p.y > q.y) {
      std::swap(p, q);
      dir = -1;
    }
    // Rows with ya <= j + 0.5 < yb.
    const int j0 = clamp_index(std::ceil(p.y - 0.5), 0, h);
    // An edge from y = 1 to y = 4 gets rows 1..3 and one starting at y = 4 begins at row 4, so a
    // row through a shared vertex is not counted twice.
    const int j1 = clamp_index(std::ceil(q.y - 0.5) - 1.0, -1, h - 1);
    if (j1 < j0) continue;
    edges.push_back({p.x, p.y, q.x, q.y, dir, j0, j1});
  }
  if (edges.empty()) return;
  // Sorted by first row so that one forward pass with `next` activates each edge on time. The
  // active list points into `edges`, which must not grow or be reordered from here on.
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.j0 < b.j0; });

  struct Cross {
    double x;
    int dir;
  };
  std::vector<const Edge*> active;
  std::vector<Cross> xs;
  size_t next = 0;
  const int jstart = edges.front().j0;
  for (int j = jstart; j < h; ++j) {
    while (next < edges.size() && edges[next].j0 == j) active.push_back(&edges[next++]);
    std::erase_if(active, [j](const Edge* e) { return e->j1 < j; });
    // Rows between separate parts of the outline can have no edges, so the loop ends only when
    // none are left to start.
    if (active.empty()) {
      if (next == edges.size()) break;
      continue;
    }
    const double yc = j + 0.5;
    xs.clear();
    // Interpolating from the top end, whichever way the edge runs, gives two polygons that share
    // an edge the same x there.
    for (const Edge* e : active)
      xs.push_back({e->xa + (yc - e->ya) * (e->xb - e->xa) / (e->yb - e->ya), e->dir});
    std::sort(xs.begin(), xs.end(), [](const Cross& a, const Cross& b) { return a.x < b.x; });
    int wind = 0;
    double start = 0.0;
    for (const Cross& c : xs) {
      const int before = wind;
      wind += c.dir;
      // A run opens when the winding leaves 0 and closes when it returns. Crossings at 1 and 4
      // fill columns 1..3; two crossings at the same x give an empty run.
      if (before == 0 && wind != 0) {
        start = c.x;
      } else if (before != 0 && wind == 0) {
        // Centres in [start, c.x): i + 0.5 >= start and i + 0.5 < c.x.
        const int i0 = clamp_index(std::ceil(start - 0.5), -1, img.width() + 1);
        const int i1 = clamp_index(std::ceil(c.x - 0.5) - 1.0, -2, img.width());
        put_span(img, j, i0, i1, value);
      }
    }
  }
}

#define VELMORA_DRAW_INSTANTIATE(C)                                                                \
  template void fill_rect<C>(Raster<C>&, int, int, int, int, PixelArg<C>);                            \
  template void draw_rect_outline<C>(Raster<C>&, int, int, int, int, int, PixelArg<C>);               \
  template void fill_ellipse<C>(Raster<C>&, double, double, double, double, PixelArg<C>);             \
  template void stroke_ellipse_inside<C>(Raster<C>&, double, double, double, double, double,       \
                                         PixelArg<C>);                                                \
  template void fill_rounded_rect<C>(Raster<C>&, int, int, int, int, double, PixelArg<C>);            \
  template void fill_polygon<C>(Raster<C>&, std::span<const PointD>, PixelArg<C>);
// The template bodies are visible only here, so other channel counts would not link. A Mask uses
// the one-channel versions through its base Raster<1>.
VELMORA_DRAW_INSTANTIATE(1)
VELMORA_DRAW_INSTANTIATE(3)
VELMORA_DRAW_INSTANTIATE(4)
#undef VELMORA_DRAW_INSTANTIATE

}  // namespace raster
