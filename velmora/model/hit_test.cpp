/*
 * Decides what a press grabs, computes the geometry a drag produces and interprets a release,
 * without keeping state between calls. A press goes through hit_region or hit_text, and the
 * DragKind found there selects the arithmetic in drag_region or drag_text_area. Both work from the
 * geometry at the press and the total offset since then, so rounding or raised minimums never
 * build up from one pointer move to the next. rect_release judges a finished rubber band and asks
 * find_edit_at whether it points at an existing record.
 */
#include "velmora/model/hit_test.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "velmora/model/view_math.h"

namespace velmora {
namespace {

constexpr int kRegionMinimum = 16;
constexpr int kTextMinimum = 12;
constexpr int kRectMinimum = 12;
constexpr int kClickSlack = 3;

// Dividing by the zoom turns a screen distance into page pixels: base 8 gives 16 at zoom 0.5 and 2
// at zoom 4, which a floor of 4 raises to 4. The bound of 0.2 caps the result at five times the
// base and keeps a zero zoom out of the division.
int tolerance(double base, double zoom, int floor_value) {
  return std::max(floor_value, static_cast<int>(std::trunc(base / std::max(zoom, 0.2))));
}

bool near(int ix, int iy, long long hx, long long hy, int tol) {
  return std::llabs(ix - hx) <= tol && std::llabs(iy - hy) <= tol;
}

// The corner of the box near (ix, iy), in the order nw, ne, sw, se.
std::optional<int> corner_near(const raster::BoxI& b, int ix, int iy, int tol) {
  const long long x1 = static_cast<long long>(b.x) + b.w, y1 = static_cast<long long>(b.y) + b.h;
  const long long cx[4] = {b.x, x1, b.x, x1}, cy[4] = {b.y, b.y, y1, y1};
  // The first match wins, so on a box smaller than the tolerance nw takes precedence. The index
  // returned is used directly in kRegionCorners and kTextCorners, which must keep this order.
  for (int k = 0; k < 4; ++k)
    if (near(ix, iy, cx[k], cy[k], tol)) return k;
  return std::nullopt;
}

constexpr DragKind kRegionCorners[4] = {DragKind::ResizeNW, DragKind::ResizeNE, DragKind::ResizeSW,
                                        DragKind::ResizeSE};
constexpr DragKind kTextCorners[4] = {DragKind::TextResizeNW, DragKind::TextResizeNE, DragKind::TextResizeSW,
                                      DragKind::TextResizeSE};

// West and north of a corner drag.
bool west(DragKind k) {
  // False means east only for corner kinds; drag_corner relies on being given nothing else.
  return k == DragKind::ResizeNW || k == DragKind::ResizeSW || k == DragKind::TextResizeNW ||
         k == DragKind::TextResizeSW;
}
bool north(DragKind k) {
  return k == DragKind::ResizeNW || k == DragKind::ResizeNE || k == DragKind::TextResizeNW ||
         k == DragKind::TextResizeNE;
}

CanvasItem canvas_rect(const raster::BoxI& b, double zoom, int ox, int oy, const char* color) {
  auto [x0, y0] = image_to_canvas(b.x, b.y, zoom, ox, oy);
  // Adding as double keeps a far edge beyond the int range from overflowing.
  auto [x1, y1] = image_to_canvas(static_cast<double>(b.x) + b.w, static_cast<double>(b.y) + b.h, zoom, ox, oy);
  CanvasItem it;
  it.kind = CanvasItem::Kind::Rectangle;
  it.coords = {x0, y0, x1, y1};
  it.outline = color;
  it.width = 2;
  it.tag = "rubber";
  return it;
}

}  // namespace

Tolerances tolerances(double zoom) {
  // The tail tolerance doubles the handle's after its floor was applied: zoom 1 gives 8, 16 and
  // 10, zoom 4 gives 4, 8 and 5.
  const int handle = tolerance(8, zoom, 4);
  return {handle, 2 * handle, tolerance(10, zoom, 5)};
}

bool box_contains(const raster::BoxI& b, int x, int y) {
  return b.x <= x && x <= static_cast<long long>(b.x) + b.w && b.y <= y && y <= static_cast<long long>(b.y) + b.h;
}

std::optional<DragKind> hit_region(const Region& region, int ix, int iy, double zoom) {
  const Tolerances t = tolerances(zoom);
  // The tip is tested first because it may lie inside the box, where Move would otherwise take the
  // press.
  if (region.kind == RegionKind::Bubble && region.tail && near(ix, iy, (*region.tail)[0], (*region.tail)[1], t.tail))
    return DragKind::Tail;
  // Corners come before the inside, since part of each corner's square overlaps it.
  if (auto k = corner_near(region.box, ix, iy, t.handle)) return kRegionCorners[*k];
  if (box_contains(region.box, ix, iy)) return DragKind::Move;
  return std::nullopt;
}

std::optional<DragKind> hit_text(const Region& region, const std::optional<raster::BoxI>& text_box, int ix, int iy,
                                 double zoom) {
  if (region.kind != RegionKind::Bubble || !text_box) return std::nullopt;
  if (auto k = corner_near(*text_box, ix, iy, tolerances(zoom).text)) return kTextCorners[*k];
  if (box_contains(*text_box, ix, iy)) return DragKind::TextMove;
  return std::nullopt;
}

bool is_text_drag(DragKind k) {
  return k == DragKind::TextMove || k == DragKind::TextResizeNW || k == DragKind::TextResizeNE ||
         k == DragKind::TextResizeSW || k == DragKind::TextResizeSE;
}

// Defined by exclusion: a kind added to DragKind counts as a corner until it is listed here.
bool is_corner_drag(DragKind k) { return k != DragKind::New && k != DragKind::Move && k != DragKind::Tail && k != DragKind::TextMove; }

raster::BoxI drag_corner(const raster::BoxI& b0, DragKind kind, int dx, int dy, int minimum) {
  raster::BoxI b = b0;
  // Shifting x and taking the same amount off the width holds the east edge still.
  if (west(kind)) {
    b.x += dx;
    b.w -= dx;
  } else {
    b.w += dx;
  }
  if (north(kind)) {
    b.y += dy;
    b.h -= dy;
  } else {
    b.h += dy;
  }
  // Raising the size after x has moved pushes the far edge along: x 100, w 50 dragged west-side by
  // 45 with minimum 16 becomes x 145, w 16, so the right edge goes from 150 to 161.
  b.w = std::max(b.w, minimum);
  b.h = std::max(b.h, minimum);
  return b;
}

Geometry drag_region(DragKind kind, const raster::BoxI& box0, const std::optional<PointI>& tail0, int dx, int dy,
                     int ix, int iy) {
  // A kind that matches no branch, such as New, returns the press geometry unchanged.
  Geometry g{box0, tail0};
  if (kind == DragKind::Tail) {
    g.tail = PointI{ix, iy};
  } else if (kind == DragKind::Move) {
    g.box.x += dx;
    g.box.y += dy;
    if (tail0) g.tail = PointI{(*tail0)[0] + dx, (*tail0)[1] + dy};
  } else if (is_corner_drag(kind)) {
    g.box = drag_corner(box0, kind, dx, dy, kRegionMinimum);
  }
  return g;
}

raster::BoxI drag_text_area(DragKind kind, const raster::BoxI& tbox0, int dx, int dy) {
  if (kind == DragKind::TextMove) return {tbox0.x + dx, tbox0.y + dy, tbox0.w, tbox0.h};
  return drag_corner(tbox0, kind, dx, dy, kTextMinimum);
}

bool moved_from_press(int sx, int sy, int ix, int iy) {
  return std::abs(ix - sx) > kClickSlack || std::abs(iy - sy) > kClickSlack;
}

int find_edit_at(const EditList& edits, int ix, int iy) {
  // Runs from the end because the newest record is last; the signed index lets the loop stop below
  // zero.
  for (int k = static_cast<int>(edits.size()) - 1; k >= 0; --k) {
    // Caught per record, so one unreadable box does not end the search.
    try {
      if (box_contains(record_box(*edits[static_cast<size_t>(k)]), ix, iy)) return k;
    } catch (const RecordError&) {
      // A record without a readable box cannot be pointed at.
    }
  }
  return -1;
}

RectOutcome rect_release(int sx, int sy, int ix, int iy, int page_w, int page_h, const EditList& edits) {
  RectOutcome out;
  int x0 = std::min(sx, ix), y0 = std::min(sy, iy);
  int w = std::abs(ix - sx), h = std::abs(iy - sy);
  if (w < kRectMinimum || h < kRectMinimum) return out;
  // Fitting: a rectangle begun left of or above the page slides in whole, then
  // it is cut at the page's right and bottom.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  // Needs the raised x0. A drag from -20 to 30 keeps its width of 50 and covers 0 to 50; a page 40
  // wide then cuts it to 40.
  w = std::min(w, page_w - x0);
  h = std::min(h, page_h - y0);
  // Dragged wholly past the right or the bottom: nothing of it is on the page.
  if (w < kRectMinimum || h < kRectMinimum) return out;
  out.rect = {x0, y0, w, h};
  // The centre is that of the fitted rectangle, not of the raw drag.
  out.record = find_edit_at(edits, x0 + w / 2, y0 + h / 2);
  out.what = out.record >= 0 ? RectRelease::Recall : RectRelease::NewRegion;
  return out;
}

std::vector<CanvasItem> rubber_band(int x0, int y0, int x1, int y1, double zoom, int ox, int oy) {
  // Minimum and absolute difference allow dragging in any direction.
  CanvasItem it = canvas_rect({std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)}, zoom, ox,
                              oy, "#f59e0b");
  it.dash = {4, 3};
  return {it};
}

std::vector<CanvasItem> tail_line(const raster::BoxI& box, const PointI& tip, double zoom, int ox, int oy) {
  // Halving by 2.0 keeps the half pixel of an odd width or height.
  auto [cx, cy] = image_to_canvas(box.x + box.w / 2.0, box.y + box.h / 2.0, zoom, ox, oy);
  auto [tx, ty] = image_to_canvas(tip[0], tip[1], zoom, ox, oy);
  CanvasItem it;
  it.kind = CanvasItem::Kind::Line;
  it.coords = {cx, cy, tx, ty};
  it.outline = "#f59e0b";
  it.width = 2;
  it.tag = "rubber";
  return {it};
}

std::vector<CanvasItem> drag_box(const raster::BoxI& box, bool bubble, double zoom, int ox, int oy) {
  return {canvas_rect(box, zoom, ox, oy, bubble ? "#a78bfa" : "#38bdf8")};
}

std::vector<CanvasItem> text_area_box(const raster::BoxI& box, double zoom, int ox, int oy) {
  return {canvas_rect(box, zoom, ox, oy, "#10b981")};
}

}  // namespace velmora
