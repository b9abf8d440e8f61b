// The pointer on the page canvas and the arrow keys: picking, dragging out,
// moving and resizing the region, its tail and its text area, recalling,
// double-click to apply, nudging.
#include <cmath>

#include "velmora/model/hit_test.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"
#include "velmora/model/window_look.h"

namespace velmora {
namespace {

// Turns presses, drags, releases and arrow keys on the canvas into changes of page.region. A press
// puts a snapshot in hist._pending and picks the kind of Drag from what lies under the pointer;
// motion works out the new geometry from the values saved at the press; the release turns the
// snapshot into an undo step, or drops it if an existing frame did not change. Positions pass
// through to_img first, so regions are kept in image coordinates, and zoom and offset come in
// again only for drawing. Arrow keys use no Drag and push their undo step before they change
// anything.
constexpr int kTextDragDelayMs = 60;
constexpr int kNudgeMinimum = 12;

// The key belongs to the widget with the focus: a text box, an entry (the
// read-only font box counts as one) or a list. Spin boxes do not keep them.
bool focus_keeps_keys(const std::string& focus_class) {
  return focus_class == "Text" || focus_class == "Entry" || focus_class == "TEntry" ||
         focus_class == "TCombobox" || focus_class == "Listbox";
}

}  // namespace

// The flag is stored first because on_press reads it to choose between the text area and the
// frame.
void Orinaka::_press(double ex, double ey, bool with_option) {
  page._opt_down = with_option;
  on_press(ex, ey);
}

void Orinaka::on_press(double ex, double ey) {
  if (images.committed.empty()) return;
  view_.focus(ui::canvas);
  // Taken before anything moves, but not yet an undo step: the press may turn out to be a plain
  // click.
  hist._pending = _snapshot();
  auto [ix, iy] = to_img(ex, ey);
  page._drag.reset();
  // With the option key held only the text area can be grabbed. A miss leaves no Drag, so the
  // motion and release that follow do nothing.
  if (page._opt_down) {
    if (page.region)
      if (auto kind = hit_text(*page.region, page.bubble._last_text_box, ix, iy, canvas.zoom)) {
        page._drag = Drag{*kind, ix, iy, false, page.region->box, page.region->tail, page.bubble._last_text_box};
        return;
      }
    log(std::string("（") + OPT_KEY + "＋ドラッグは、フキダシを置いたときの緑の文字エリアの上で使ってください）");
    return;
  }
  // The current region's own handles are tried before a new rectangle is begun, so pressing on the
  // frame moves or resizes it.
  if (page.region)
    if (auto kind = hit_region(*page.region, ix, iy, canvas.zoom)) {
      page._drag = Drag{*kind, ix, iy, false, page.region->box, page.region->tail, std::nullopt};
      return;
    }
  page._drag = Drag{DragKind::New, ix, iy, false, {}, std::nullopt, std::nullopt};
}

void Orinaka::on_motion(double ex, double ey) {
  if (!page._drag || images.committed.empty()) return;
  Drag& d = *page._drag;
  auto [ix, iy] = to_img(ex, ey);
  // Distances are measured from the press, not from the last event, and go with the stored start
  // box. Moving from 100 to 105 and then 110 gives dx 5 and then 10, so the steps do not add up to
  // 15.
  const int dx = ix - d.sx, dy = iy - d.sy;
  if (is_text_drag(d.kind)) {
    if (!d.tbox0) return;
    const raster::BoxI tbox = drag_text_area(d.kind, *d.tbox0, dx, dy);
    _apply_text_box(tbox);
    view_.canvas_delete_tag("rubber");
    view_.canvas_draw(text_area_box(tbox, canvas.zoom, canvas.ox, canvas.oy));
    // The outline follows the pointer at once, while the costlier preview is scheduled with a
    // delay.
    schedule_render(kTextDragDelayMs);
    return;
  }
  if (d.kind == DragKind::New) {
    // Worked out again on each event, so the latest position decides whether the release counts as
    // a drag or a click.
    d.moved = moved_from_press(d.sx, d.sy, ix, iy);
    if (d.moved) {
      view_.canvas_delete_tag("rubber");
      view_.canvas_draw(rubber_band(d.sx, d.sy, ix, iy, canvas.zoom, canvas.ox, canvas.oy));
    }
    return;
  }
  if (!page.region) return;
  const Geometry g = drag_region(d.kind, d.box0, d.tail0, dx, dy, ix, iy);
  page.region->box = g.box;
  page.region->tail = g.tail;
  view_.canvas_delete_tag("rubber");
  // A Tail drag needs drag_region to return a tail, as it is dereferenced here without a check.
  if (d.kind == DragKind::Tail)
    view_.canvas_draw(tail_line(g.box, *g.tail, canvas.zoom, canvas.ox, canvas.oy));
  else
    view_.canvas_draw(drag_box(g.box, page.region->kind == RegionKind::Bubble, canvas.zoom, canvas.ox, canvas.oy));
}

void Orinaka::on_release(double ex, double ey) {
  if (!page._drag || images.committed.empty()) {
    page._drag.reset();
    return;
  }
  // Copied and cleared up front, so each return below leaves no drag behind.
  const Drag d = *page._drag;
  page._drag.reset();
  auto [ix, iy] = to_img(ex, ey);
  view_.canvas_delete_tag("rubber");

  if (is_text_drag(d.kind)) {
    _push_pending("文字エリア");
    render_preview();
    return;
  }
  if (d.kind != DragKind::New) {
    // The region is compared with the one in the press snapshot; without this, a click on the
    // frame would add an undo step that changes nothing.
    const std::optional<Region>& before = hist._pending ? hist._pending->region : std::nullopt;
    const bool same = page.region && before && page.region->box == before->box && page.region->tail == before->tail;
    if (same) {
      hist._pending.reset();
    } else {
      _push_pending("枠を動かす");
      page.bubble._built_key.reset();
      // The frame now covers other pixels, so an automatic erase colour has to be sampled again.
      refresh_auto_fill();
    }
    render_preview();
    return;
  }
  if (d.moved) {
    const RectOutcome o =
        rect_release(d.sx, d.sy, ix, iy, images.committed.width(), images.committed.height(), *page.edits);
    switch (o.what) {
      case RectRelease::TooSmall:
        log("⚠️ 範囲が小さすぎます");
        return;
      case RectRelease::Recall:
        _push_pending("呼び戻し");
        load_prior_edit(o.record);
        return;
      case RectRelease::NewRegion:
        _push_pending("範囲を決める");
        if (mode() == Mode::Bubble)
          _new_bubble(o.rect);
        else
          _new_text_region(o.rect);
        return;
    }
    return;
  }
  // A click.
  if (std::optional<int> k = _find_edit_at(ix, iy)) {
    _push_pending("呼び戻し");
    load_prior_edit(*k);
    return;
  }
  if (mode() == Mode::Fix) {
    _detect_bubble_at(ix, iy);
    return;
  }
  log("（何もない所をドラッグするとフキダシを置けます）");
}

void Orinaka::on_double(double ex, double ey) {
  if (images.committed.empty() || !page.region) return;
  page._drag.reset();  // the release that follows does nothing
  auto [ix, iy] = to_img(ex, ey);
  if (box_contains(page.region->box, ix, iy))
    on_apply();
  else
    log("（確定するときは、編集中の枠の中をダブルクリックしてください）");
}

// Returns false, with nothing changed, when there is no region or the focused widget keeps its
// arrow keys.
bool Orinaka::nudge(int dx, int dy, bool resize, const std::string& focus_class) {
  if (!page.region || focus_keeps_keys(focus_class)) return false;
  _push("矢印キー");
  raster::BoxI& b = page.region->box;
  if (resize) {
    // A box 13 wide shrunk by 5 stops at 12, not 8.
    b.w = std::max(kNudgeMinimum, b.w + dx);
    b.h = std::max(kNudgeMinimum, b.h + dy);
  } else {
    b.x += dx;
    b.y += dy;
    // Moving carries the tail tip along with the box; resizing leaves the tip in place.
    if (page.region->tail) page.region->tail = PointI{(*page.region->tail)[0] + dx, (*page.region->tail)[1] + dy};
  }
  page.bubble._built_key.reset();
  render_preview();
  return true;
}

bool Orinaka::nudge_text(int dx, int dy, bool resize, const std::string& focus_class) {
  if (!page.region || page.region->kind != RegionKind::Bubble || !page.bubble._auto_tbox ||
      focus_keeps_keys(focus_class))
    return false;
  _push("矢印キー（文字）");
  const raster::BoxI& a = *page.bubble._auto_tbox;
  TextLayout l = bubble.layout;
  if (resize) {
    // The pixel step becomes a share of the automatic text box: 4 pixels on a width of 200 add
    // 0.02 to the scale. The lower bound of 1 avoids dividing by zero.
    l.text_scale_x += static_cast<double>(dx) / std::max(1, a.w);
    l.text_scale_y += static_cast<double>(dy) / std::max(1, a.h);
  } else {
    l.text_dx += dx;
    l.text_dy += dy;
  }
  _set_text_layout(l.text_scale_x, l.text_scale_y, l.text_dx, l.text_dy, true);
  render_preview();
  return true;
}

}  // namespace velmora
