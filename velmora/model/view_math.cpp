/*
 * Converts between page pixels and canvas pixels and lists the shapes to draw over the page.
 * place_image derives the offsets ox and oy from a zoom; the same zoom and offsets must then go to
 * the two conversions and to overlay_items, or pointer positions and overlay no longer fit the
 * picture. The functions keep no state and draw nothing themselves.
 */
#include "velmora/model/view_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace velmora {
namespace {

// Rounds down for negative values too: -3 gives -2, where plain division gives -1.
int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

CanvasItem rect(double x0, double y0, double x1, double y1, const char* outline, const char* fill,
                int width, std::vector<int> dash = {}) {
  CanvasItem it;
  it.kind = CanvasItem::Kind::Rectangle;
  it.coords = {x0, y0, x1, y1};
  it.outline = outline;
  it.fill = fill;
  it.width = width;
  it.dash = std::move(dash);
  return it;
}

// A box with a handle square reaching `reach` pixels from each corner.
void boxed(std::vector<CanvasItem>& out, const raster::BoxI& b, double zoom, int ox, int oy,
           const char* colour, int width, std::vector<int> dash, double reach) {
  auto [x0, y0] = image_to_canvas(b.x, b.y, zoom, ox, oy);
  auto [x1, y1] = image_to_canvas(static_cast<double>(b.x) + b.w, static_cast<double>(b.y) + b.h, zoom, ox, oy);
  out.push_back(rect(x0, y0, x1, y1, colour, "", width, std::move(dash)));
  for (auto [cx, cy] : {std::pair{x0, y0}, std::pair{x1, y0}, std::pair{x0, y1}, std::pair{x1, y1}})
    out.push_back(rect(cx - reach, cy - reach, cx + reach, cy + reach, "#ffffff", colour, 1));
}

}  // namespace

double fit_scale(int cw, int ch, int iw, int ih) {
  cw = std::max(1, cw);
  ch = std::max(1, ch);
  // The smaller ratio lets both sides fit: a 1000x1500 page in a 500x600 canvas gives min(0.5,
  // 0.4) = 0.4. iw and ih must not be 0.
  return std::min(static_cast<double>(cw) / iw, static_cast<double>(ch) / ih);
}

Placement place_image(int iw, int ih, double zoom, int cw, int ch) {
  Placement p;
  cw = std::max(1, cw);
  ch = std::max(1, ch);
  p.dw = std::max(1, static_cast<int>(iw * zoom));
  p.dh = std::max(1, static_cast<int>(ih * zoom));
  // Centres a smaller image and pins a larger one to 0: with cw 500, dw 400 gives ox 50 and sw
  // 500, dw 800 gives ox 0 and sw 800.
  p.ox = std::max(0, floor_half(cw - p.dw));
  p.oy = std::max(0, floor_half(ch - p.dh));
  p.sw = std::max(cw, p.dw + p.ox);
  p.sh = std::max(ch, p.dh + p.oy);
  return p;
}

std::array<int, 2> canvas_to_image(double cx, double cy, double zoom, int ox, int oy) {
  return {static_cast<int>(std::trunc((cx - ox) / zoom)), static_cast<int>(std::trunc((cy - oy) / zoom))};
}

std::array<double, 2> image_to_canvas(double ix, double iy, double zoom, int ox, int oy) {
  return {ix * zoom + ox, iy * zoom + oy};
}

std::string zoom_readout(double zoom, int iw, int ih) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "%.0f%%  (%dx%d)", std::nearbyint(zoom * 100.0), iw, ih);
  return buf;
}

std::vector<CanvasItem> overlay_items(const Region& region, const std::optional<raster::BoxI>& text_box,
                                      double zoom, int ox, int oy) {
  std::vector<CanvasItem> out;
  bool bubble = region.kind == RegionKind::Bubble;
  // The text box goes into the list before the region's box, so items drawn in list order put the
  // region's handles on top.
  if (bubble && text_box) boxed(out, *text_box, zoom, ox, oy, "#10b981", 1, {3, 3}, 3);
  if (bubble)
    boxed(out, region.box, zoom, ox, oy, "#a78bfa", 2, {5, 3}, 4);
  else
    boxed(out, region.box, zoom, ox, oy, "#38bdf8", 2, {}, 4);
  if (bubble && region.tail) {
    auto [tx, ty] = image_to_canvas((*region.tail)[0], (*region.tail)[1], zoom, ox, oy);
    CanvasItem tri;
    tri.kind = CanvasItem::Kind::Polygon;
    // Offsets are in canvas pixels, so the marker keeps its size at any zoom.
    tri.coords = {tx, ty - 9, tx - 8, ty + 6, tx + 8, ty + 6};
    tri.outline = "#ffffff";
    tri.fill = "#f59e0b";
    tri.width = 2;
    out.push_back(std::move(tri));
  }
  return out;
}

}  // namespace velmora
