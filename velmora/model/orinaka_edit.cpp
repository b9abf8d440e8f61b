// Records and the picture of the page: replay into the committed image, the
// region being edited, its live preview, applying and recalling.
#include <algorithm>

#include "bubble_shapes/bubble_text_box.h"
#include "bubble_shapes/shape_tables.h"
#include "velmora/model/detect.h"
#include "velmora/model/hit_test.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/shape_tables.h"
#include "velmora/model/ui_names.h"

namespace velmora {
namespace {

// Replays the page's edit records onto the base image and draws the region being edited over the
// result. A new, detected or recalled region lives in page.region, and compose letters it over
// images.committed without touching the records. Applying turns the region and the controls into a
// record, which is appended or put in place of the recalled one, and then the committed image is
// rebuilt. While a record is recalled, it is left out of the committed image, so leaving edit mode
// must rebuild that image to bring it back.
constexpr const char* kReplaceLabel = "✅ 置き換え";
constexpr int kFastRenderDelayMs = 60;

std::string rgb_words(raster::Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// Gives the smallest box around the nonzero pixels, with exclusive right and bottom edges. Pixels
// in columns 3 to 5 of rows 2 to 4 give {3, 2, 6, 5}.
raster::Bounds mask_bounds_of(const raster::Mask& m) {
  // The extents start inside out so that the first marked row sets them; an all-zero mask leaves
  // x1 at 0 and returns empty bounds.
  int x0 = m.width(), y0 = m.height(), x1 = 0, y1 = 0;
  for (int y = 0; y < m.height(); ++y) {
    const uint8_t* r = m.row(y);
    const uint8_t* first = std::find_if(r, r + m.width(), [](uint8_t v) { return v != 0; });
    if (first == r + m.width()) continue;
    // Searching backwards and taking base() lands one past the last nonzero pixel, which is
    // already the exclusive edge. The row is known to hold one, as blank rows were skipped.
    const uint8_t* last = std::find_if(std::make_reverse_iterator(r + m.width()), std::make_reverse_iterator(r),
                                       [](uint8_t v) { return v != 0; }).base();
    x0 = std::min(x0, static_cast<int>(first - r));
    x1 = std::max(x1, static_cast<int>(last - r));
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  if (x1 <= x0) return {};
  return {x0, y0, x1, y1};
}

}  // namespace

ReplayDefaults Orinaka::replay_defaults() const { return {style.font_path, style.font_index, style.emph_color}; }

std::optional<std::string> Orinaka::_encode_mask(const raster::Mask* mask) const {
  if (!mask) return std::nullopt;
  return encode_mask(*mask);
}

// Anything but a string gives no mask. With a base image open, its size is passed along as the
// expected mask size.
std::optional<raster::Mask> Orinaka::_decode_mask(const Json& text) const {
  if (!text.is_string()) return std::nullopt;
  std::optional<MaskSize> expected;
  if (!images.base_img.empty()) expected = MaskSize{images.base_img.width(), images.base_img.height()};
  return decode_mask(text.get_ref<const std::string&>(), expected);
}

// Starts again from the base image and replays the edits in list order, leaving out skip_idx when
// given. A record that fails is logged and does not stop the rebuild.
void Orinaka::rebuild_committed(std::optional<int> skip_idx) {
  if (images.base_img.empty()) return;
  for (const ReplayFailure& f : replayer_.replay(images.base_img, *page.edits, skip_idx, replay_defaults(),
                                                 images.committed))
    log(replay_failure_line(f));
  // The preview is composed over the committed image, so what it holds is stale once that image
  // changes.
  preview_.invalidate();
}

// ---- the region ---------------------------------------------------------------------

void Orinaka::_new_text_region(const raster::BoxI& box) {
  // Clears the editing index, so applying this region appends a record instead of replacing the
  // recalled one.
  _leave_edit_mode_if_active();
  Region r;
  r.kind = RegionKind::Text;
  r.mode = SelMode::Rect;
  r.box = box;
  page.region = r;
  refresh_auto_fill();
  log("⬛ 四角を指定: " + std::to_string(box.w) + "×" + std::to_string(box.h) + " px／塗る色 " +
      rgb_words(style.erase_color) + "（文字を書けば写植、空のままなら塗るだけ）");
  render_preview();
}

void Orinaka::_new_bubble(const raster::BoxI& box) {
  _leave_edit_mode_if_active();
  Region r;
  r.kind = RegionKind::Bubble;
  r.box = box;
  if (ticked(ui::var_tail)) r.tail = _default_tail(box);
  // The seed stays with the region and goes into its record, so later rebuilds of this bubble use
  // the same one.
  r.seed = new_bubble_seed();
  page.region = r;
  page.bubble._built_key.reset();
  const std::string shape = _selected_shape();
  std::string line = "💬 " + std::string(shapes::SHAPE_LABELS.at(shape)) + " を置きました（" + std::to_string(box.w) +
                     "×" + std::to_string(box.h) + " px）";
  if (r.tail) line += "／△を引っぱって話者へ向けてください";
  log(line);
  render_preview();
}

PointI Orinaka::_default_tail(const raster::BoxI& box) const {
  const int x = static_cast<int>(std::floor(box.x + box.w / 2.0));
  // The tip hangs below the box by 45% of its height, but at least 24 px. A box at y 50 with
  // height 100 gives 195, and one with height 40 gives 114. The result is then held 4 px above the
  // bottom of the image, so an image 180 px high turns 195 into 176.
  int y = box.y + box.h + std::max(24, static_cast<int>(std::floor(0.45 * box.h)));
  if (!images.committed.empty()) y = std::min(y, images.committed.height() - 4);
  return {x, y};
}

std::optional<int> Orinaka::_find_edit_at(int ix, int iy) const {
  const int k = find_edit_at(*page.edits, ix, iy);
  return k >= 0 ? std::optional<int>(k) : std::nullopt;
}

bool Orinaka::_detect_bubble_at(int ix, int iy) {
  // The paper colour is sampled beside the box, from the image the region is
  // made on: unless leaving edit mode changes that image first.
  const bool sample_now = !page.editing_idx && ticked(ui::var_autofill);
  DetectedBubble found =
      detect_bubble(images.committed, ix, iy, sample_now ? std::optional<raster::Rgb>(style.erase_color) : std::nullopt);
  // A failed detection returns before the history, the edit mode or the current region is touched.
  if (!found.mask) {
    log("⚠️ " + found.reason);
    return false;
  }
  _push_pending("フキダシを選ぶ");
  // This may rebuild the committed image, so it comes after detection has read that image and
  // before the new region is set.
  _leave_edit_mode_if_active();
  Region r;
  r.kind = RegionKind::Text;
  r.mode = SelMode::Detect;
  r.box = found.box;
  r.mask = std::move(found.mask);
  r.mask_bounds = found.bounds;
  page.region = std::move(r);
  // A paper colour found during detection is used directly; otherwise refresh_auto_fill runs, by
  // now on the rebuilt image.
  if (found.paper)
    set_erase_color(*found.paper, true);
  else
    refresh_auto_fill();
  const raster::Bounds& b = found.bounds;
  log("🎯 フキダシを検出: " + std::to_string(b.width()) + "×" + std::to_string(b.height()) + " px → 流し込み枠 " +
      std::to_string(found.box.w) + "×" + std::to_string(found.box.h) + "／塗る色 " + rgb_words(style.erase_color));
  render_preview();
  return true;
}

// Loads record k back into the controls and the region. An index out of range is ignored, and a
// wipe is refused before any state changes.
void Orinaka::load_prior_edit(int k) {
  if (k < 0 || k >= static_cast<int>(page.edits->size())) return;
  const EditRecord rec = (*page.edits)[static_cast<size_t>(k)];
  const RecordKind kind = record_kind(*rec);
  if (kind == RecordKind::Wipe) {
    log("（白消しは手直しできません。「↩️ ひとつ戻す」で取り消してください）");
    return;
  }
  // The record is left out of the committed image so that its old picture does not show under the
  // live preview. If another record was being edited, overwriting the index here also brings that
  // one back in the rebuild.
  page.editing_idx = k;
  rebuild_committed(k);

  const Json& r = *rec;
  // A missing key and a JSON null both come back as nullptr, so each reader below handles one
  // case.
  auto get = [&](const char* key) -> const Json* {
    auto it = r.find(key);
    return it == r.end() || it->is_null() ? nullptr : &*it;
  };
  // Takes the default unless the value is an array of three. Each entry is clamped to 0 to 255 and
  // one that is not a number counts as 0, so [300, -5, "x"] gives (255, 0, 0).
  auto rgb_of = [&](const char* key, raster::Rgb dflt) {
    const Json* v = get(key);
    if (!v || !v->is_array() || v->size() != 3) return dflt;
    uint8_t c[3];
    for (size_t i = 0; i < 3; ++i) c[i] = static_cast<uint8_t>(std::clamp((*v)[i].is_number() ? (*v)[i].get<double>() : 0.0, 0.0, 255.0));
    return raster::Rgb{c[0], c[1], c[2]};
  };
  auto number_of = [&](const char* key, double dflt) {
    const Json* v = get(key);
    return v && v->is_number() ? v->get<double>() : dflt;
  };
  // Accepts a boolean or a number, where zero is false; any other type gives the default.
  auto flag_of = [&](const char* key, bool dflt) {
    const Json* v = get(key);
    return v && v->is_boolean() ? v->get<bool>() : (v && v->is_number() ? v->get<double>() != 0 : dflt);
  };
  auto text_of = [&](const char* key) {
    const Json* v = get(key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
  };
  // Cuts off the fraction instead of rounding, so 26.9 becomes "26".
  auto whole = [](double v) { return std::to_string(static_cast<long long>(std::trunc(v))); };

  set_dialogue(text_of("text"));
  put_control(ui::var_auto, flag_of("auto", true) ? "1" : "0");
  const double size = number_of("size", 0);
  // A size of 0, whether stored or standing in for a missing one, is shown as 20.
  put_control(ui::var_size, whole(size == 0 ? 20 : size));
  put_control(ui::var_bold, flag_of("bold", false) ? "1" : "0");
  for (const LetteringField& f : lettering_options()) {
    auto it = r.find(f.key);
    // Keys absent from the record are set to their defaults, so no option of the previously edited
    // text carries over.
    _put_option(f, it == r.end() ? option_default(f) : *it);
  }
  style.text_color = rgb_of("color", {20, 20, 20});
  // Without a recorded emphasis colour the current one stays, unlike the text colour, which falls
  // back to a fixed dark grey.
  if (get("emph_color")) style.emph_color = rgb_of("emph_color", style.emph_color);
  if (std::string font = text_of("font_path"); !font.empty())
    _select_font(font, static_cast<int>(number_of("font_index", 0)));

  if (kind == RecordKind::Bubble) {
    Region region;
    region.kind = RegionKind::Bubble;
    // Box, tail and seed are read in separate try blocks, so a malformed one leaves only its own
    // field at the default and the rest still loads.
    try {
      region.box = record_box(r);
    } catch (const RecordError&) {
    }
    try {
      if (auto t = record_tail(r)) region.tail = PointI{static_cast<int>(t->x), static_cast<int>(t->y)};
    } catch (const RecordError&) {
    }
    try {
      region.seed = bubble_engine_args(r).body.seed;
    } catch (const RecordError&) {
    }
    page.region = region;
    const std::string shape = record_shape(r);
    // Must precede on_shape_change below, which takes the shape from this control.
    put_control(ui::var_shape, shape);
    put_control(ui::var_tail, region.tail ? "1" : "0");
    put_control(ui::var_lw, whole(number_of("line_width", 3)));
    put_control(ui::var_tailw, whole(number_of("tail_width", 26)));
    std::string style_name = text_of("tail_style");
    if (style_name.empty() && shapes::DEFAULT_TAIL_STYLE.contains(shape))
      style_name = std::string(shapes::DEFAULT_TAIL_STYLE.at(shape));
    put_control(ui::var_tailstyle, style_name);
    ShapeMemory& memory = bubble.shape_mem[shape];
    // The recorded values go into the shape's memory first, because on_shape_change copies them
    // from there into the spin boxes. Keys the record lacks keep the remembered value.
    for (const char* key : {"corner_ratio", "lobe_size", "spike_depth", "oval_power", "lobes", "spikes"})
      if (auto it = r.find(key); it != r.end()) memory[key] = *it;
    // keep_tail is set because the tail controls were just loaded; otherwise the shape's defaults
    // would overwrite them.
    on_shape_change(false, true);
    const double sx = number_of("text_scale", 1.0);
    // A record with only text_scale uses it on both axes, so 1.2 alone gives 1.2 by 1.2. The last
    // argument keeps the recalled scale from becoming the shape's remembered one.
    _set_text_layout(sx, number_of("text_scale_y", sx), number_of("text_dx", 0), number_of("text_dy", 0), false);
    bubble.fill_color = rgb_of("fill", {255, 255, 255});
    bubble.line_color = rgb_of("line", {20, 20, 20});
    put_control(ui::var_mode, MODE_BUBBLE);
  } else {
    Region region;
    region.kind = RegionKind::Text;
    // Any mode other than the rectangle name is taken as a detected region.
    region.mode = text_of("mode") == SEL_RECT ? SelMode::Rect : SelMode::Detect;
    try {
      region.box = record_box(r);
    } catch (const RecordError&) {
    }
    if (auto it = r.find("mask_png"); it != r.end())
      if (std::optional<raster::Mask> m = _decode_mask(*it)) {
        // The bounds are measured before the next line moves the mask away. If decoding fails, the
        // region keeps its box and has no mask.
        region.mask_bounds = mask_bounds_of(*m);
        region.mask = std::make_shared<const raster::Mask>(std::move(*m));
      }
    page.region = std::move(region);
    // Automatic fill is switched off so that the erase colour from the record stands.
    put_control(ui::var_autofill, "0");
    set_erase_color(rgb_of("erase", {255, 255, 255}), false);
    put_control(ui::var_mode, MODE_FIX);
  }
  _swatch(ui::btn_color, style.text_color);
  _swatch(ui::btn_emph, style.emph_color);
  _swatch(ui::btn_fill, bubble.fill_color);
  _swatch(ui::btn_line, bubble.line_color);
  // Mode and region already agree here. Had the mode control not been set first, this call could
  // find a mismatch, drop the region and leave edit mode.
  on_mode_change(true);
  view_.set_text(ui::btn_apply, kReplaceLabel);
  page.bubble._built_key.reset();
  log("✏️ " + std::to_string(k + 1) + "件目を呼び出しました。直して「✅ 適用」で置き換わります");
  render_preview();
}

// Puts the recalled record back into the committed image unchanged. The region is left alone, and
// callers replace or clear it themselves.
void Orinaka::_leave_edit_mode_if_active() {
  if (!page.editing_idx) return;
  page.editing_idx.reset();
  view_.set_text(ui::btn_apply, APPLY_LABEL);
  rebuild_committed();
}

// Clears the region and the bubble caches but does not rebuild the committed image; on_apply does
// that right after.
void Orinaka::_end_edit_mode() {
  page.editing_idx.reset();
  page.region.reset();
  page.bubble._built_key.reset();
  page.bubble._auto_tbox.reset();
  page.bubble._last_text_box.reset();
  view_.set_text(ui::btn_apply, APPLY_LABEL);
}

// ---- the preview ----------------------------------------------------------------------

const shapes::BuiltBubble* Orinaka::_current_built() {
  // The pointer returned below refers to the cached bubble, so it holds only until the next
  // rebuild or cache reset. Null means there is no bubble region, no image, or a failed build.
  if (!page.region || page.region->kind != RegionKind::Bubble || images.committed.empty()) return nullptr;
  const Region& r = *page.region;
  Json p = _shape_params();
  // An unchanged box, tail, seed and parameter set reuses the cached bubble. Fill and line colours
  // are not part of the key, since they do not affect the build.
  std::string key = built_bubble_key(r.box, r.tail, r.seed, p);
  BubbleCache& c = page.bubble;
  if (!c._built || !c._built_key || *c._built_key != key) {
    p["seed"] = r.seed;
    shapes::BubbleOptions opt = bubble_engine_args(p);
    opt.canvas_size = shapes::SizeI{images.committed.width(), images.committed.height()};
    std::optional<raster::PointD> tail;
    // The tail tick is not passed to the key, which is why on_tail_toggle resets _built_key
    // itself.
    if (r.tail && ticked(ui::var_tail)) tail = raster::PointD{static_cast<double>((*r.tail)[0]), static_cast<double>((*r.tail)[1])};
    const shapes::BoxD box{static_cast<double>(r.box.x), static_cast<double>(r.box.y), static_cast<double>(r.box.w),
                           static_cast<double>(r.box.h)};
    const std::string shape = p["shape"].get<std::string>();
    // Cleared before the old bubble is moved from, so a build that throws cannot leave a key that
    // matches a broken cache.
    c._built_key.reset();
    try {
      // The storage of the bubble it replaces is reused.
      c._built = c._built ? shapes::rebuild_bubble(std::move(*c._built), box, shape, tail, opt)
                          : shapes::build_bubble(box, shape, tail, opt);
    } catch (const std::exception& e) {
      c._built.reset();
      c._auto_tbox.reset();
      log(std::string("⚠️ フキダシを作れません: ") + e.what());
      return nullptr;
    }
    c._auto_tbox = shapes::text_box(*c._built);
    // Stored last, once both the bubble and its text box exist.
    c._built_key = std::move(key);
  }
  return &*c._built;
}

// Returns a reference to the committed image when there is nothing to preview, and otherwise to
// the picture held by preview_. The caller gets no copy, so it should use the result before the
// next compose or rebuild.
const raster::RgbImage& Orinaka::compose() {
  if (!page.region || images.committed.empty()) return images.committed;
  const Region& r = *page.region;
  ComposeInput in;
  in.region = &r;
  std::string too_small;
  if (r.kind == RegionKind::Bubble) {
    in.built = _current_built();
    in.fill = bubble.fill_color;
    in.line = bubble.line_color;
    if (in.built && page.bubble._built_key)
      in.bubble_key = *page.bubble._built_key + "|" + _hex(in.fill) + _hex(in.line);
    if (in.built && page.bubble._auto_tbox) {
      const Json layout = _text_layout();
      // The automatic text box is scaled and shifted by the user's layout, and the cached
      // automatic box itself stays as it was.
      in.bubble_text_box = shapes::adjust_text_box(*page.bubble._auto_tbox, layout["text_scale"].get<double>(),
                                                   layout["text_dx"].get<int>(), layout["text_dy"].get<int>(),
                                                   layout["text_scale_y"].get<double>());
      page.bubble._last_text_box = in.bubble_text_box;
    }
    too_small = "フキダシが小さすぎて文字が入りません。大きくしてください";
  } else {
    in.erase = style.erase_color;
    page.bubble._last_text_box.reset();
    too_small = "枠が小さすぎて文字が入りません。枠を大きくしてください";
  }
  in.text = current_text();
  const bool automatic = ticked(ui::var_auto);
  // The size field is read only when automatic sizing is off; otherwise no size is taken from it
  // and the fitted one is reported back below.
  in.style = _lettering_from_ui(!automatic).style();
  if (r.kind == RegionKind::Bubble && !in.built) in.text.clear();  // no bubble, nothing to letter in

  Composed done;
  try {
    const raster::RgbImage& out = preview_.compose(images.committed, in, done);
    if (done.lettered) {
      if (!done.drawn) {
        // There was text to letter but no size could be drawn.
        log("⚠️ " + too_small);
      } else if (automatic) {
        // Writes the fitted size into the size field. on_size_change ignores the field while
        // automatic sizing is ticked, so this does not start another render.
        put_control(ui::var_size, std::to_string(done.drawn->size));
      } else if (in.style.force_size && done.drawn->size != static_cast<int>(*in.style.force_size)) {
        // Reached when the requested size did not fit: asking for 40 and getting 32 logs both
        // numbers.
        log("ℹ️ " + std::to_string(static_cast<int>(*in.style.force_size)) + "px では入らないので " +
            std::to_string(done.drawn->size) +
            "px にしました");
      }
    }
    return out;
  } catch (const std::exception& e) {
    log(std::string("⚠️ 文字を描けません: ") + e.what());
    // After a failure the picture preview_ still holds is shown, so the canvas has something to
    // draw.
    return preview_.image();
  }
}

void Orinaka::render_preview() {
  if (images.committed.empty()) return;
  blit(compose());
  // The overlay follows the blit so that it lies on top of the picture.
  draw_overlay();
}

void Orinaka::schedule_render(int delay) {
  // At most one render is pending: each request cancels the one before, so a burst of changes
  // draws once, after the last. A job of 0 means none is waiting.
  if (canvas._render_job) scheduler_.cancel(canvas._render_job);
  canvas._render_job = scheduler_.after(delay, [this] { _do_render(); });
}

void Orinaka::_do_render() {
  // Cleared first because this job has already fired, so a later request must not try to cancel
  // it.
  canvas._render_job = 0;
  render_preview();
}

void Orinaka::on_size_change() {
  if (ticked(ui::var_auto)) return;  // the field only reports the fitted size
  schedule_render(kFastRenderDelayMs);
}

void Orinaka::on_auto_size_toggle() { schedule_render(); }

void Orinaka::on_typeset_change() { schedule_render(kFastRenderDelayMs); }

// Without with_size the size member keeps its default. The text is not filled in here;
// _record_from_ui adds it.
Lettering Orinaka::_lettering_from_ui(bool with_size) {
  Lettering l;
  l.auto_size = ticked(ui::var_auto);
  if (with_size)
    l.size = static_cast<int>(_numv(ui::var_size, "size", 20, TEXT_SIZE_RANGE.lo, TEXT_SIZE_RANGE.hi, true));
  l.color = style.text_color;
  l.emph_color = style.emph_color;
  l.bold = ticked(ui::var_bold);
  l.font_path = style.font_path;
  l.font_index = style.font_index;
  for (const LetteringField& f : lettering_options()) f.set(l, _option_value(f));
  return l;
}

// Options without a text control are the fallback font's path and face, which live in style
// instead.
Json Orinaka::_option_value(const LetteringField& f) {
  if (_option_has_text(f)) return option_from_control(f, control(f.control.var));
  if (f.control.kind == ControlKind::FontChoice) return Json(style.fallback_path);
  return Json(style.fallback_index);  // the face of the fallback file
}

// Counterpart of _option_value. A value that check_option rejects is replaced by the option's
// default, so a bad record entry does not stop the recall.
void Orinaka::_put_option(const LetteringField& f, const Json& value) {
  Json v = value;
  try {
    check_option(f, v);
  } catch (const RecordError&) {
    v = option_default(f);
  }
  if (!_option_has_text(f)) {
    if (f.control.kind == ControlKind::FontChoice)
      style.fallback_path = v.is_string() ? v.get<std::string>() : std::string();
    else
      style.fallback_index = static_cast<int>(v.get<double>());
    _show_fallback_font();
    return;
  }
  put_control(f.control.var, option_control_text(f, v));
  if (f.control.kind == ControlKind::Swatch) _swatch(f.control.widget, colour_of(v));
}

// Needs a region to be set, which on_apply checks before calling.
Json Orinaka::_record_from_ui() {
  const Region& r = *page.region;
  Lettering l = _lettering_from_ui();
  l.text = _dialogue_text();
  if (r.kind == RegionKind::Bubble) {
    std::optional<std::array<int, 2>> tail;
    // Both the tick and a tail point are needed; otherwise the record gets no tail.
    if (r.tail && ticked(ui::var_tail)) tail = *r.tail;
    return make_bubble_record(r.box, tail, r.seed, bubble.fill_color, bubble.line_color, l, _shape_params(),
                              _text_layout());
  }
  std::optional<std::string> mask;
  // Only detected regions store a mask; a rectangle is fully described by its box.
  if (r.mode == SelMode::Detect) mask = _encode_mask(r.mask.get());
  return make_text_record(sel_mode_name(r.mode), r.box, style.erase_color, mask, l);
}

void Orinaka::on_apply() {
  if (!page.region) {
    log("⚠️ 先に対象を指定してください（クリック または ドラッグ）");
    return;
  }
  _push("適用");
  // The record is built before _end_edit_mode clears the region it reads.
  EditRecord rec = make_record(_record_from_ui());
  std::string msg;
  // An editing index that no longer falls within the list is treated as a new edit and appended.
  // The editing index is still needed here, so edit mode ends only afterwards.
  if (page.editing_idx && *page.editing_idx >= 0 && *page.editing_idx < static_cast<int>(page.edits->size())) {
    (*page.edits)[static_cast<size_t>(*page.editing_idx)] = std::move(rec);
    msg = "✅ " + std::to_string(*page.editing_idx + 1) + "件目を置き換えました";
  } else {
    page.edits->push_back(std::move(rec));
    msg = "✅ 適用しました（編集 " + std::to_string(page.edits->size()) + "件目）";
  }
  _end_edit_mode();
  page.dirty = true;
  // The full replay draws the new or replaced record at its place in the list, with later edits on
  // top of it.
  rebuild_committed();
  _store_page_edits();
  _refresh_text_list(false);
  _update_page_label();
  log(msg);
  render_preview();
}

}  // namespace velmora
