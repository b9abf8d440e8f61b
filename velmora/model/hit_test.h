// The geometry of pointer input on the page: what a press grabs, how a drag
// moves what it grabbed, and what a release means. Page pixels throughout;
// the tolerances follow the zoom so that they stay about the same on screen.
#pragma once

#include <optional>
#include <vector>

#include "raster/image.h"
#include "velmora/model/ports.h"
#include "velmora/model/records.h"
#include "velmora/model/region.h"

namespace velmora {

struct Tolerances {
  int handle = 4;  // the region's corners
  int tail = 8;    // the tail tip
  int text = 5;    // the text area's corners
  friend bool operator==(const Tolerances&, const Tolerances&) = default;
};

// handle = max(4, trunc(8 / max(zoom, 0.2))), tail = 2 x handle,
// text = max(5, trunc(10 / max(zoom, 0.2))).
Tolerances tolerances(double zoom);

// Whether (x, y) lies in the box, edges included (x <= px <= x + w).
bool box_contains(const raster::BoxI& box, int x, int y);

// What a press at (ix, iy) grabs of the region: the tail tip of a bubble (tail
// tolerance), then the corners nw, ne, sw, se (handle tolerance; "near" is a
// square), then the inside of the box; nothing otherwise.
std::optional<DragKind> hit_region(const Region& region, int ix, int iy, double zoom);

// What an Option/Alt press grabs of a bubble's text area `text_box`: a corner
// (text tolerance), else its inside; nothing for a text region or without a box.
std::optional<DragKind> hit_text(const Region& region, const std::optional<raster::BoxI>& text_box, int ix, int iy,
                                 double zoom);

bool is_text_drag(DragKind kind);
bool is_corner_drag(DragKind kind);  // the region's or the text area's

// The corner rule: the corner of `kind` follows (dx, dy); a west or north
// edge moves the box's x or y, then width and height are raised to `minimum`
// (the box slides rather than shrinks further).
raster::BoxI drag_corner(const raster::BoxI& box0, DragKind kind, int dx, int dy, int minimum);

// The box and tail after a region drag by (dx, dy) from the press: a move
// carries the tail along; a corner resizes with minimum 16; a tail drag puts
// the tip at the pointer (ix, iy). Nothing is clipped to the page.
struct Geometry {
  raster::BoxI box;
  std::optional<PointI> tail;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};
Geometry drag_region(DragKind kind, const raster::BoxI& box0, const std::optional<PointI>& tail0, int dx, int dy,
                     int ix, int iy);

// The text area after a text-area drag: moved, or a corner with minimum 12.
raster::BoxI drag_text_area(DragKind kind, const raster::BoxI& tbox0, int dx, int dy);

// Whether the pointer is more than 3 page pixels from the press in x or in y.
bool moved_from_press(int sx, int sy, int ix, int iy);

// What the release of a rubber band from (sx, sy) to (ix, iy) means.
enum class RectRelease {
  TooSmall,   // narrower or lower than 12: "⚠️ 範囲が小さすぎます", nothing else
  Recall,     // its centre lies in an applied record's box: recall that record
  NewRegion,  // a new rectangle or bubble
};
struct RectOutcome {
  RectRelease what = RectRelease::TooSmall;
  raster::BoxI rect;  // fitted to the page (NewRegion)
  int record = -1;    // the record to recall (Recall)
};
// The dragged size is tested first; then the rectangle is fitted to the page
// (its left and top raised to 0, width and height cut at the page's right and
// bottom). A rectangle that the fitting cuts below 12 (one dragged wholly past
// the page's right or bottom) counts as too small too.
RectOutcome rect_release(int sx, int sy, int ix, int iy, int page_w, int page_h, const EditList& edits);

// The newest record whose box holds (ix, iy), edges included, or -1.
int find_edit_at(const EditList& edits, int ix, int iy);

// The overlay drawn during a drag, in canvas coordinates (tag "rubber"):
// the dashed band of a new rectangle, the line to a dragged tail, the box of
// a moved or resized region, the rectangle of a dragged text area.
std::vector<CanvasItem> rubber_band(int x0, int y0, int x1, int y1, double zoom, int ox, int oy);
std::vector<CanvasItem> tail_line(const raster::BoxI& box, const PointI& tip, double zoom, int ox, int oy);
std::vector<CanvasItem> drag_box(const raster::BoxI& box, bool bubble, double zoom, int ox, int oy);
std::vector<CanvasItem> text_area_box(const raster::BoxI& box, double zoom, int ox, int oy);

}  // namespace velmora
