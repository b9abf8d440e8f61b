// The bubble controls' values: the shape parameter set and the text layout.
#include "velmora/model/orinaka.h"
#include "velmora/model/shape_tables.h"
#include "velmora/model/ui_names.h"

namespace velmora {

std::string Orinaka::_selected_shape() const {
  const std::string& s = control(ui::var_shape);
  return shape_spec(s) ? s : "oval";
}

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
  if (remember) bubble.tscale_mem[_selected_shape()] = round_places(bubble.layout.text_scale_x, 3);
  _update_text_readout();
}

void Orinaka::_update_text_readout() { view_.set_text(ui::lbl_tinfo, text_readout(bubble.layout)); }

void Orinaka::_apply_text_box(const raster::BoxI& box) {
  if (!page.bubble._auto_tbox) return;
  const TextLayout l = layout_from_box(box, *page.bubble._auto_tbox);
  _set_text_layout(l.text_scale_x, l.text_scale_y, l.text_dx, l.text_dy, true);
}

}  // namespace velmora
