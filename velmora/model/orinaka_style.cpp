// Colours and fonts: the swatches, the erase colour and its sampling, the
// current typeface.

#include <filesystem>

#include "typeset_bubbles/fill_color.h"
#include "typeset_bubbles/vertical_forms.h"
#include "velmora/model/record_fields.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"

namespace velmora {

// Keeps the colours and typefaces in style and bubble in step with the swatches, labels and lists
// that show them. A handler stores the choice, updates its control and has the preview redrawn; a
// cancelled colour dialog changes nothing. The erase colour is either picked by hand or sampled by
// refresh_auto_fill, and both ways end in set_erase_color. Fonts arrive later: start_font_scan
// starts a scan, _poll_font_scan looks for its result on a timer, and _fill_font_list then
// replaces style.fonts, whose order the list rows follow.
void Orinaka::_swatch(const char* widget, raster::Rgb rgb) { view_.set_background(widget, _hex(rgb)); }

// Sets colour, swatch and label together; an automatic 255,250,240 reads "自動 255,250,240". It
// neither touches the autofill box nor redraws the preview, which is left to the caller.
void Orinaka::set_erase_color(raster::Rgb rgb, bool automatic) {
  style.erase_color = rgb;
  _swatch(ui::btn_erase, rgb);
  view_.set_text(ui::lbl_erase, std::string(automatic ? "自動 " : "手動 ") + std::to_string(rgb.r) + "," +
                                    std::to_string(rgb.g) + "," + std::to_string(rgb.b));
}

// Does nothing unless the box is ticked and a Text region lies on a committed image, so callers
// need not check first.
void Orinaka::refresh_auto_fill() {
  if (!ticked(ui::var_autofill) || images.committed.empty() || !page.region ||
      page.region->kind != RegionKind::Text)
    return;
  const Region& r = *page.region;
  // A mask of another size cannot be matched pixel for pixel with the image, so the region's box
  // is sampled instead.
  const bool mask_fits = r.mask && r.mask->width() == images.committed.width() &&
                         r.mask->height() == images.committed.height();
  const raster::Rgb c = mask_fits
                            ? typeset::auto_fill_color(images.committed, *r.mask, r.mask_bounds, style.erase_color)
                            : typeset::auto_fill_color(images.committed, nullptr, r.box, style.erase_color);
  set_erase_color(c, true);
}

void Orinaka::_select_font(const std::string& path, int index) {
  style.font_path = path;
  style.font_index = index;
  const int at = font_entry_position(style.fonts, path, index);
  if (at >= 0) view_.select_list_row(ui::cmb_font, at);  // otherwise the box keeps its choice
}

void Orinaka::set_color(raster::Rgb rgb) {
  style.text_color = rgb;
  _swatch(ui::btn_color, rgb);
  render_preview();
}

void Orinaka::on_pick_color() {
  if (auto c = dialogs_.choose_color("文字の色", style.text_color)) set_color(*c);
}

// color refers to the setting itself, in style or bubble, and is written only when the dialog
// returns a choice.
void Orinaka::pick_color_into(const char* title, raster::Rgb& color, const char* swatch) {
  if (auto c = dialogs_.choose_color(title, color)) {
    color = *c;
    _swatch(swatch, *c);
    render_preview();
  }
}

void Orinaka::on_pick_emph_color() {
  pick_color_into("強調色（*語* で囲んだ部分の色）", style.emph_color, ui::btn_emph);
}

void Orinaka::on_pick_fill() { pick_color_into("フキダシの中の色", bubble.fill_color, ui::btn_fill); }

void Orinaka::on_pick_line() { pick_color_into("フキダシの線の色", bubble.line_color, ui::btn_line); }

void Orinaka::on_pick_erase() {
  if (auto c = dialogs_.choose_color("消すときに塗る色", style.erase_color)) {
    // Unticked first, or the next refresh_auto_fill would replace the colour just picked.
    put_control(ui::var_autofill, "0");
    set_erase_color(*c, false);
    render_preview();
  }
}

void Orinaka::on_autofill_toggle() {
  const bool automatic = ticked(ui::var_autofill);
  // Ticked, the colour is sampled afresh when there is something to sample;
  // the label says which it is either way.
  set_erase_color(style.erase_color, automatic);
  if (automatic) refresh_auto_fill();
  render_preview();
}

void Orinaka::start_font_scan() {
  if (!font_lister) return;  // no scan asked for: the start-up font stays the only one
  _font_scan.start(_font_q, font_lister);
  // The first look happens at once; while the queue is empty, each poll schedules the next.
  _poll_font_scan();
}

void Orinaka::_poll_font_scan() {
  // The job that led here has fired, so its id is cleared before a new one may be stored.
  canvas._font_poll_job = 0;
  std::optional<FontScanResult> result = _font_q.try_get();
  if (!result) {
    canvas._font_poll_job = scheduler_.after(FONT_POLL_MS, [this] { _poll_font_scan(); });
    return;
  }
  _fill_font_list(*result);
}

void Orinaka::_fill_font_list(const FontScanResult& result) {
  FontListFill fill = font_list_fill(result, style.font_path, style.font_index);
  // Must be in place before _show_fallback_font below, which searches style.fonts.
  style.fonts = std::move(fill.fonts);
  view_.set_list_rows(ui::cmb_font, fill.names);
  view_.select_list_row(ui::cmb_font, fill.selected);
  // Row 0 stands for "no fallback", which puts each face one row lower than its position in
  // style.fonts.
  std::vector<std::string> fallbacks{NO_FALLBACK_FONT};
  fallbacks.insert(fallbacks.end(), fill.names.begin(), fill.names.end());
  view_.set_list_rows(ui::cmb_fallback_font, fallbacks);
  _show_fallback_font();
  style.font_path = std::move(fill.font_path);
  style.font_index = fill.font_index;
  for (const std::string& line : fill.log) log(line);
  _show_forms_hint();
}

void Orinaka::_show_forms_hint() {
  bool lacks = false;
  try {
    // The hint appears only for a readable face without the vert feature, which supplies glyph
    // forms for vertical text. An empty path shows none.
    lacks = !style.font_path.empty() && !typeset::has_vert_feature(style.font_path, style.font_index);
  } catch (const std::exception&) {
    lacks = false;  // a face that cannot be read says so when it is drawn
  }
  view_.set_text(ui::lbl_forms_hint, lacks ? FORMS_HINT : "");
}

void Orinaka::_show_fallback_font() {
  if (style.fallback_path.empty()) {
    put_control(ui::var_fallback_font, NO_FALLBACK_FONT);
    view_.select_list_row(ui::cmb_fallback_font, 0);
    return;
  }
  const int at = font_entry_position(style.fonts, style.fallback_path, style.fallback_index);
  if (at >= 0) {
    put_control(ui::var_fallback_font, style.fonts[static_cast<size_t>(at)].name);
    // The face at position 2 of style.fonts is row 3 here, after the "no fallback" row.
    view_.select_list_row(ui::cmb_fallback_font, at + 1);
    return;
  }
  // A face this machine's scan did not list (a record from elsewhere): its file name.
  std::string name = std::filesystem::path(style.fallback_path).filename().string();
  // The number tells apart faces within one font file: index 2 adds " #2", while index 0 adds
  // nothing.
  if (style.fallback_index != 0) name += " #" + std::to_string(style.fallback_index);
  put_control(ui::var_fallback_font, name);
}

void Orinaka::on_pick_fallback_font(int index) {
  // An index equal to the size is valid because of the extra first row: with 5 fonts, rows 0 to 5
  // are accepted and row 5 is fonts[4].
  if (index < 0 || index > static_cast<int>(style.fonts.size())) return;
  if (index == 0) {
    style.fallback_path.clear();
    style.fallback_index = 0;
  } else {
    const typeset::FontEntry& f = style.fonts[static_cast<size_t>(index - 1)];
    style.fallback_path = f.path;
    style.fallback_index = f.index;
  }
  _show_fallback_font();
  on_typeset_change();
}

void Orinaka::on_pick_outline_color() {
  for (const LetteringField& f : lettering_options()) {
    // The colour option is found by its control kind, not by a key, so a dialog opens for each
    // swatch in the table.
    if (f.control.kind != ControlKind::Swatch) continue;
    if (auto c = dialogs_.choose_color("縁取りの色", colour_of(_option_value(f)))) {
      _put_option(f, fields::rgb(*c));
      on_typeset_change();
    }
  }
}

void Orinaka::on_pick_font(int index) {
  // This list has no extra first row, so here the index is the position in style.fonts.
  if (index < 0 || index >= static_cast<int>(style.fonts.size())) return;
  const typeset::FontEntry& f = style.fonts[static_cast<size_t>(index)];
  style.font_path = f.path;
  style.font_index = f.index;
  log("🅰 書体: " + f.name);
  _show_forms_hint();
  render_preview();
}

}  // namespace velmora
