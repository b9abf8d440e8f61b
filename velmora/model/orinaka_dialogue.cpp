// The dialogue list and the dialogue box whose text is lettered into the region.
#include "typeset_bubbles/unicode_text.h"
#include "velmora/model/dialogue_rows.h"
#include "velmora/model/history.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"

namespace velmora {

// Fills the dialogue list, moves the picked line into the dialogue box and reads the box back for
// lettering. A refresh stores one entry in page._text_list_rows per row, and a later pick uses it
// to tell a recorded edit from a line of the page. Picking an edit hands over to load_prior_edit,
// while picking a line may also switch the bubble shape before the preview is drawn.
void Orinaka::set_dialogue(const std::string& s) { view_.set_text_content(ui::txt_dialogue, s); }

// The preview letters this trimmed text, while records keep the box's text through _dialogue_text.
std::string Orinaka::current_text() { return typeset::trim_unicode(view_.text_content(ui::txt_dialogue)); }

// Drops trailing newlines only, so " a \n\n" becomes " a " with its spaces kept.
std::string Orinaka::_dialogue_text() {
  std::string s = view_.text_content(ui::txt_dialogue);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void Orinaka::_refresh_text_list(bool initial) {
  static const std::vector<nlohmann::json> kNoPanels;
  const std::vector<nlohmann::json>& flagged = page_open() ? folder.targets[static_cast<size_t>(page.idx)].panels : kNoPanels;
  DialogueRows d = dialogue_rows(page.texts, flagged, *page.edits, page.editing_idx);
  // The rows are kept in step with the labels shown, since on_pick_text indexes them by the
  // selected row.
  page._text_list_rows = std::move(d.rows);
  view_.set_list_rows(ui::lst_texts, d.labels);
  if (initial) {
    if (d.initial_line) {
      view_.select_list_row(ui::lst_texts, *d.initial_line);
      _apply_dialogue(*d.initial_line, false);
    } else {
      set_dialogue("");
    }
  } else if (d.editing_row) {
    view_.select_list_row(ui::lst_texts, *d.editing_row);
  }
}

void Orinaka::_apply_dialogue(int k, bool change_shape) {
  if (k < 0 || k >= static_cast<int>(page.texts.size())) return;
  const typeset::DialogueEntry& line = page.texts[static_cast<size_t>(k)];
  set_dialogue(line.text);
  if (!change_shape || mode() != Mode::Bubble) return;
  // The control is set first because on_shape_change reads the shape from it.
  put_control(ui::var_shape, shape_for_bubble_type(line.bubble_type));
  if (is_offscreen(line.bubble_type)) log(OFFSCREEN_HINT);
  on_shape_change(false);
}

void Orinaka::on_pick_text() {
  const int row = view_.selected_list_row(ui::lst_texts);
  if (row < 0 || row >= static_cast<int>(page._text_list_rows.size())) return;
  const auto [what, index] = page._text_list_rows[static_cast<size_t>(row)];
  if (what == ROW_EDIT) {
    _push(TAG_RECALL);
    load_prior_edit(index);
    return;
  }
  _push(TAG_PICK_LINE);
  _apply_dialogue(index);
  // The shape change may have ticked the tail on a bubble that has no tail point yet.
  if (page.region && page.region->kind == RegionKind::Bubble && ticked(ui::var_tail) && !page.region->tail)
    page.region->tail = _default_tail(page.region->box);
  page.bubble._built_key.reset();
  render_preview();
}

void Orinaka::on_dialogue_key() { _push(TAG_TYPING); }

void Orinaka::on_dialogue_key_release() { schedule_render(); }

}  // namespace velmora
