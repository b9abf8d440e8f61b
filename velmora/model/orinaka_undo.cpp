// Undo and redo: the snapshot of the page's editing state, and the steps the
// editing handlers push.
#include "velmora/model/history.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"

namespace velmora {

Snapshot Orinaka::_snapshot() {
  Snapshot s;
  s.edits = *page.edits;
  s.editing_idx = page.editing_idx;
  s.region = page.region;  // box and tail are values; the mask is shared
  s.text = _dialogue_text();
  s.mode = mode();
  s.shape = _selected_shape();
  s.shape_mem = bubble.shape_mem;
  s.tail_on = ticked(ui::var_tail);
  s.tail_style = control(ui::var_tailstyle);
  s.tailw = _safe_get(ui::var_tailw, 26);
  s.lw = _safe_get(ui::var_lw, 3);
  s.adj = _safe_get(ui::var_adj, 0.28);
  s.count = _safe_get(ui::var_count, 0);
  s.auto_size = _safe_get(ui::var_auto, 1) != 0;
  s.size = _safe_get(ui::var_size, 20);
  s.bold = _safe_get(ui::var_bold, 0) != 0;
  s.autofill = _safe_get(ui::var_autofill, 1) != 0;
  s.colors = {style.text_color, style.emph_color, bubble.fill_color, bubble.line_color, style.erase_color};
  s.layout = bubble.layout;
  return s;
}

void Orinaka::_push(const std::string& tag) {
  push_step(hist, tag, [this] { return _snapshot(); });
  _update_undo_redo_buttons();
}

void Orinaka::_push_pending(const std::string& tag) {
  push_pending(hist, tag);
  _update_undo_redo_buttons();
}

void Orinaka::_update_undo_redo_buttons() {
  view_.set_enabled(ui::btn_undo, !hist.history.empty());
  view_.set_enabled(ui::btn_redo, !hist.redo_stack.empty());
}

}  // namespace velmora
