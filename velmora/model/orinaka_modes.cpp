// The two modes and the bubble controls: the mode panel's effects, the shape
// panel's handlers, the shape parameter set and the text layout.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "velmora/model/orinaka.h"
#include "velmora/model/shape_tables.h"
#include "velmora/model/ui_names.h"

namespace velmora {
namespace {

// Keeps the panels, the shape controls and the bubble's text layout in line with the selected mode
// and shape. Each shape has its own remembered parameters in bubble.shape_mem, which
// on_shape_change loads into the controls and on_shape_param writes back. Changes that affect the
// bubble's outline clear page.bubble._built_key, so the next preview rebuilds it. Text scale and
// offset are held in bubble.layout, apart from the shape parameters.
constexpr const char* kLabelDark = "#1f2937";
constexpr const char* kLabelGrey = "#9ca3af";

// The shortest text that reads back as the same number ("2.6", "0.105", "0").
std::string number_text(double v) {
  // The shortest form of a double takes at most 24 characters, so 32 bytes hold it. No terminator
  // is written, hence the string is made from the two pointers.
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

}  // namespace

// A control value that names no mode counts as Fix.
Mode Orinaka::mode() const { return mode_from_name(control(ui::var_mode)).value_or(Mode::Fix); }

// Moves each channel 85% of the way to white and rounds down. Text not in the "#rrggbb" form is
// treated as black, whose channels become 216 (255 × 0.85 = 216.75).
std::string Orinaka::_tint(const std::string& color) {
  unsigned rgb[3] = {0, 0, 0};
  if (color.size() == 7 && color[0] == '#')
    for (int i = 0; i < 3; ++i) std::from_chars(color.data() + 1 + 2 * i, color.data() + 3 + 2 * i, rgb[i], 16);
  raster::Rgb out;
  uint8_t* c[3] = {&out.r, &out.g, &out.b};
  for (int i = 0; i < 3; ++i) *c[i] = static_cast<uint8_t>(std::floor(rgb[i] + (255 - rgb[i]) * 0.85));
  return _hex(out);
}

// Having no region counts as fitting, and a bubble region fits only bubble mode.
bool Orinaka::_region_fits_mode() const {
  if (!page.region) return true;
  return (page.region->kind == RegionKind::Bubble) == (mode() == Mode::Bubble);
}

void Orinaka::on_mode_change(bool quiet) {
  const Mode m = mode();
  // These panels are hidden before the wanted ones are shown again, so the shape and erase panels
  // are never left up together.
  for (const char* f : {ui::f_shape, ui::f_erase, ui::f_text}) view_.show_panel(f, false);
  view_.show_panel(m == Mode::Bubble ? ui::f_shape : ui::f_erase, true);
  view_.show_panel(ui::f_text, true);
  view_.show_panel(ui::f_typeset, true);
  view_.show_panel(ui::f_textarea, m == Mode::Bubble);
  const ModeLook& look = mode_look(m);
  view_.set_text(ui::lbl_hint, look.label);
  view_.set_foreground(ui::lbl_hint, look.color);
  view_.set_text(ui::lbl_mode_badge, look.label);
  view_.set_foreground(ui::lbl_mode_badge, look.color);
  view_.set_background(ui::lbl_mode_badge, _tint(look.color));
  if (page.region && !_region_fits_mode()) {
    // Edit mode ends before the region is dropped, so a recalled record is back in the committed
    // image when the preview is drawn.
    _leave_edit_mode_if_active();
    page.region.reset();
    page.bubble = BubbleCache{};
    render_preview();
  }
  if (!quiet) log(look.hint);
}

void Orinaka::on_shape_change(bool render, bool keep_tail) {
  const std::string shape = _selected_shape();
  // The dereference relies on _selected_shape returning a name shape_spec knows, with "oval" as
  // its fallback.
  const AdjSpec& row = *shape_spec(shape);
  ShapeMemory& memory = bubble.shape_mem[shape];
  view_.set_foreground(ui::lbl_adj, kLabelDark);
  view_.set_enabled(ui::sp_adj, true);
  view_.set_spin_range(ui::sp_adj, row.range.lo, row.range.hi, row.range.step);
  // The limits are kept because later reads of the adjustment field need this shape's range.
  bubble._adj_lo = row.range.lo;
  bubble._adj_hi = row.range.hi;
  double adj = row.editor_default;
  // A number remembered for this shape wins over the editor's default; a remembered value of
  // another type is ignored.
  if (auto it = memory.find(row.param); it != memory.end() && it->second.is_number()) adj = it->second.get<double>();
  put_control(ui::var_adj, number_text(adj));
  // The cached number is updated with the control so that both hold the new shape's value.
  _numcache["adj"] = adj;
  if (row.count_param) {
    view_.set_foreground(ui::lbl_count, kLabelDark);
    view_.set_enabled(ui::sp_count, true);
    // The count is 0 when nothing is remembered for this shape.
    double count = 0;
    if (auto it = memory.find(row.count_param); it != memory.end() && it->second.is_number())
      count = std::trunc(it->second.get<double>());
    put_control(ui::var_count, number_text(count));
    _numcache["count"] = count;
  } else {
    view_.set_foreground(ui::lbl_count, kLabelGrey);
    view_.set_enabled(ui::sp_count, false);
  }
  // Choosing a shape resets the tail and layout to that shape's own, while a recall passes
  // keep_tail to protect values it has loaded.
  if (!keep_tail) {
    put_control(ui::var_tailstyle, std::string(shapes::DEFAULT_TAIL_STYLE.at(shape)));
    put_control(ui::var_tail, shapes::HAS_TAIL.at(shape) ? "1" : "0");
    auto it = bubble.tscale_mem.find(shape);
    // The remembered scale is a single number used on both axes, and the offsets go back to 0.
    const double d = it == bubble.tscale_mem.end() ? 1.0 : it->second;
    _set_text_layout(d, d, 0, 0, false);
  }
  if (render) {
    page.bubble._built_key.reset();
    render_preview();
  }
}

std::string Orinaka::_selected_shape() const {
  const std::string& s = control(ui::var_shape);
  return shape_spec(s) ? s : "oval";
}

// Stores the edited values under the current shape, so they return when the user comes back to it
// after trying another.
void Orinaka::on_shape_param() {
  const std::string shape = _selected_shape();
  const AdjSpec& row = *shape_spec(shape);
  ShapeMemory& memory = bubble.shape_mem[shape];
  memory[row.param] = _numv(ui::var_adj, "adj", row.editor_default, bubble._adj_lo, bubble._adj_hi);
  if (row.count_param)
    memory[row.count_param] = static_cast<int>(_numv(ui::var_count, "count", 0, COUNT_RANGE.lo, COUNT_RANGE.hi, true));
  page.bubble._built_key.reset();
  // The spin boxes can change in quick steps, so the render is delayed and repeated requests merge
  // into one.
  schedule_render(60);
}

// Unticking discards the tail point, so ticking again puts the tail at its default place and not
// where it was dragged.
void Orinaka::on_tail_toggle() {
  if (page.region && page.region->kind == RegionKind::Bubble) {
    if (!ticked(ui::var_tail))
      page.region->tail.reset();
    else if (!page.region->tail)
      page.region->tail = _default_tail(page.region->box);
  }
  page.bubble._built_key.reset();
  render_preview();
}

void Orinaka::on_tail_style_change() {
  page.bubble._built_key.reset();
  render_preview();
}

// The count is passed only for shapes that have one; the shape's memory goes along with the values
// read from the controls.
Json Orinaka::_shape_params() {
  const std::string shape = _selected_shape();
  const AdjSpec& row = *shape_spec(shape);
  ShapeControls c;
  c.shape = shape;
  c.line_width = _numv(ui::var_lw, "lw", 3, LINE_WIDTH_RANGE.lo, LINE_WIDTH_RANGE.hi, true);
  c.tail_width = _numv(ui::var_tailw, "tailw", 26, TAIL_WIDTH_RANGE.lo, TAIL_WIDTH_RANGE.hi, true);
  c.tail_style = control(ui::var_tailstyle);
  c.adjustment = _numv(ui::var_adj, "adj", row.editor_default, bubble._adj_lo, bubble._adj_hi);
  if (row.count_param) c.count = _numv(ui::var_count, "count", 0, COUNT_RANGE.lo, COUNT_RANGE.hi, true);
  return make_shape_params(c, bubble.shape_mem[shape]);
}

Json Orinaka::_text_layout() const { return text_layout_record(bubble.layout); }

void Orinaka::_set_text_layout(double sx, double sy, double dx, double dy, bool remember) {
  bubble.layout = make_text_layout(sx, sy, dx, dy);
  // Only the horizontal scale is remembered, to three places, so 1.23456 by 0.9 is kept as 1.235
  // and later restored on both axes.
  if (remember) bubble.tscale_mem[_selected_shape()] = round_places(bubble.layout.text_scale_x, 3);
  _update_text_readout();
}

void Orinaka::_update_text_readout() { view_.set_text(ui::lbl_tinfo, text_readout(bubble.layout)); }

// Turns a text box back into scale and offset relative to the automatic box, the reverse of the
// adjustment in compose. Until a bubble has been built there is no automatic box to measure
// against, and nothing changes.
void Orinaka::_apply_text_box(const raster::BoxI& box) {
  if (!page.bubble._auto_tbox) return;
  const TextLayout l = layout_from_box(box, *page.bubble._auto_tbox);
  _set_text_layout(l.text_scale_x, l.text_scale_y, l.text_dx, l.text_dy, true);
}

}  // namespace velmora
