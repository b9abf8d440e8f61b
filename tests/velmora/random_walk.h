// A seeded random walk through the editor's model: user actions drawn at
// random (clicks, drags, Alt-drags, arrows, typing, applying, recalling, undo
// and redo, modes, shapes and their fields, colours, fonts, saving, page
// changes) on a copy of the bundled sample folder, with the page's invariants
// checked after every action:
//
//  - the committed image is the base image with the records replayed (all
//    but the one being re-edited), pixel for pixel, by a replayer of our own;
//  - the shown image is what the user would get by applying now: the
//    committed image with the region's record (made from the controls)
//    applied on top, or the committed image alone without a region; checked
//    at full size through compose() and as the scaled picture last pushed to
//    the canvas;
//  - undoing every step and redoing every step gives back the same records
//    and the same editing state (checked with the page images set aside, so
//    that it costs no replay; the walk's own undo and redo actions replay);
//  - a save writes what a fresh window reopens as the same records and pixels.
//
// Actions are concrete (page positions, texts, answers), so a failing walk
// can be repeated from a fresh copy, and shrunk by dropping actions.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "raster/codecs.h"
#include "raster/resize.h"
#include "sample_window.h"
#include "velmora/model/history.h"
#include "velmora/model/replay.h"
#include "velmora/model/shape_tables.h"
#include "velmora/model/ui_names.h"
#include "velmora/model/view_math.h"

namespace velmora_walk {

namespace fs = std::filesystem;
namespace ui = velmora::ui;
using velmora::Json;
using velmora::Orinaka;
using velmora_test::FakeDialogs;
using velmora_test::FakeScheduler;
using velmora_test::FakeView;

// ---- actions -------------------------------------------------------------------------

enum class Act {
  Click, DoubleClick, Drag, AltDrag, Arrow, AltArrow, Type, Apply, PickRow, Undo, Redo, Mode, Shape, ShapeField,
  Tail, TailStyle, Color, Font, AutoSize, Size, AutoFill, Save, Go, PickPage, Filter, Zoom, Typeset,
};

struct Action {
  Act act = Act::Apply;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // page pixels; dx, dy in x0, y0 for arrows
  int n = 0;                           // a row, a step, a colour's target, a font, a zoom...
  bool shift = false;                  // Shift with arrows; the key instead of the button for undo/redo
  std::string var, text;               // a control and its new text; the dialogue box's new content
  std::optional<raster::Rgb> color;    // the colour chooser's answer; none: cancelled
  velmora::Answer answer = velmora::Answer::No;  // to "save before leaving?"
  bool idle = true;                    // the event loop runs its timers afterwards
};

inline std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

inline std::string describe(const Action& a) {
  std::ostringstream o;
  auto pt = [&](int x, int y) { return "(" + std::to_string(x) + "," + std::to_string(y) + ")"; };
  const char* answers[] = {"yes", "no", "cancel"};
  switch (a.act) {
    case Act::Click: o << "click " << pt(a.x0, a.y0); break;
    case Act::DoubleClick: o << "double-click " << pt(a.x0, a.y0); break;
    case Act::Drag: o << "drag " << pt(a.x0, a.y0) << " -> " << pt(a.x1, a.y1); break;
    case Act::AltDrag: o << "Alt-drag " << pt(a.x0, a.y0) << " -> " << pt(a.x1, a.y1); break;
    case Act::Arrow: o << (a.shift ? "Shift-" : "") << "arrow " << pt(a.x0, a.y0) << " focus " << a.var; break;
    case Act::AltArrow: o << "Alt-" << (a.shift ? "Shift-" : "") << "arrow " << pt(a.x0, a.y0) << " focus " << a.var; break;
    case Act::Type: o << "key in the dialogue box, which then holds " << quoted(a.text); break;
    case Act::Apply: o << "apply"; break;
    case Act::PickRow: o << "pick dialogue row " << a.n; break;
    case Act::Undo: o << "undo" << (a.shift ? " (key)" : ""); break;
    case Act::Redo: o << "redo" << (a.shift ? " (key)" : ""); break;
    case Act::Mode: o << "mode " << a.text; break;
    case Act::Shape: o << "shape " << a.text; break;
    case Act::ShapeField: o << a.var << " = " << quoted(a.text); break;
    case Act::Tail: o << "tail box " << (a.n ? "ticked" : "unticked"); break;
    case Act::TailStyle: o << "tail style " << a.text; break;
    case Act::Color: {
      const char* what[] = {"text", "emphasis", "fill", "line", "erase", "outline"};
      o << "pick " << what[a.n] << " colour ";
      if (a.color)
        o << Orinaka::_hex(*a.color);
      else
        o << "(cancelled)";
      break;
    }
    case Act::Font: o << "pick " << (a.shift ? "fallback " : "") << "font " << a.n; break;
    case Act::AutoSize: o << "automatic size " << (a.n ? "on" : "off"); break;
    case Act::Size: o << "size field = " << quoted(a.text); break;
    case Act::AutoFill: o << "automatic erase colour " << (a.n ? "on" : "off"); break;
    case Act::Typeset: o << a.var << " = " << quoted(a.text); break;
    case Act::Save: o << "save"; break;
    case Act::Go: o << "go " << (a.n > 0 ? "+" : "") << a.n << " (answer " << answers[int(a.answer)] << ")"; break;
    case Act::PickPage: o << "pick page row " << a.n << " (answer " << answers[int(a.answer)] << ")"; break;
    case Act::Filter: o << "flagged-only box " << (a.n ? "on" : "off") << " (answer " << answers[int(a.answer)] << ")"; break;
    case Act::Zoom: o << "zoom " << (a.n == 0 ? std::string("fit") : std::to_string(a.n) + "%"); break;
  }
  if (!a.idle) o << " [no idle]";
  return o.str();
}

// ---- one window on a copy of the sample folder -----------------------------------------

struct Failure {
  int step = -1;
  std::string kind;  // which check: shrinking keeps to the same one
  std::string detail;
};

inline bool same_pixels(const raster::RgbImage& a, const raster::RgbImage& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), a.byte_count()) == 0;
}

// Where two images of one size first differ, and how many pixels do.
inline std::string pixel_difference(const raster::RgbImage& got, const raster::RgbImage& want) {
  if (got.width() != want.width() || got.height() != want.height())
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " instead of " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  long count = 0;
  int fx = -1, fy = -1;
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (std::memcmp(got.at(x, y), want.at(x, y), 3) != 0) {
        if (count++ == 0) fx = x, fy = y;
      }
  return std::to_string(count) + " pixels differ, first at (" + std::to_string(fx) + "," + std::to_string(fy) + ")";
}

inline std::string records_text(const velmora::EditList& edits) {
  std::string s;
  for (const auto& r : edits) s += r->dump() + "\n";
  return s;
}

class Session {
 public:
  FakeView view;
  FakeDialogs dialogs;
  FakeScheduler sched;
  testing_support::TempDir dir, home;
  std::unique_ptr<Orinaka> w;
  std::mt19937_64 seeds{20240611};  // the outlines of new bubbles
  // Page positions where a click found a bubble, per page: the walk clicks there again.
  std::map<int, std::vector<std::array<int, 2>>> bubble_points;

  Session() {
    fs::copy(velmora_test::sample_folder(), dir.path(), fs::copy_options::recursive);
    w = open_window(view, dialogs, sched, home / "settings.json");
    w->new_bubble_seed = [this] { return static_cast<int64_t>(seeds() % 1000001); };
    w->style.fonts = {{"IPAex", testing_support::kIpaexGothic, 0},
                      {"Noto JP", testing_support::kNotoSansCjk, 0},
                      {"Noto KR", testing_support::kNotoSansCjk, 1}};
  }

  // A window on the folder as it is on disk, as a fresh start would make it.
  std::unique_ptr<Orinaka> open_window(FakeView& v, FakeDialogs& d, FakeScheduler& s, const fs::path& settings) {
    velmora::CommandLine cl;
    cl.dir = dir.str();
    auto win = std::make_unique<Orinaka>(v, d, s, cl, settings.string());
    v.keep_images = true;  // from the first picture on
    // The widgets' first values, as the Tk side makes them.
    for (const auto& [var, value] : win->controls()) v.vars[var] = value;
    v.bg[ui::btn_color] = Orinaka::_hex(win->style.text_color);
    v.bg[ui::btn_emph] = Orinaka::_hex(win->style.emph_color);
    v.bg[ui::btn_fill] = Orinaka::_hex(win->bubble.fill_color);
    v.bg[ui::btn_line] = Orinaka::_hex(win->bubble.line_color);
    win->find_default_font = [] { return std::string(testing_support::kIpaexGothic); };
    win->font_lister = nullptr;
    win->start();
    return win;
  }

  bool page_open() const { return w->page_open() && !w->images.committed.empty(); }

  // ---- performing ---------------------------------------------------------------------

  std::array<double, 2> at(int ix, int iy) const { return w->to_cv(ix + 0.5, iy + 0.5); }
  void press(int x, int y, bool alt) {
    auto [cx, cy] = at(x, y);
    w->_press(cx, cy, alt);
  }
  void motion(int x, int y) {
    auto [cx, cy] = at(x, y);
    w->on_motion(cx, cy);
  }
  void release(int x, int y) {
    auto [cx, cy] = at(x, y);
    w->on_release(cx, cy);
  }

  // The user changes a control: the Tk variable, mirrored into the model.
  void user_sets(const std::string& var, const std::string& value) {
    view.vars[var] = value;
    w->set_control(var, value);
  }

  void perform(const Action& a) {
    Orinaka& m = *w;
    const bool leaves_page = a.act == Act::Go || a.act == Act::PickPage || a.act == Act::Filter;
    if (leaves_page && m.page.dirty) dialogs.yes_no_cancel.push_back(a.answer);
    switch (a.act) {
      case Act::Click:
        press(a.x0, a.y0, false);
        release(a.x0, a.y0);
        break;
      case Act::DoubleClick: {
        // Tk: press, release, then the second press comes as the double click.
        press(a.x0, a.y0, false);
        release(a.x0, a.y0);
        auto [cx, cy] = at(a.x0, a.y0);
        m.on_double(cx, cy);
        m.on_release(cx, cy);
        break;
      }
      case Act::Drag:
      case Act::AltDrag:
        press(a.x0, a.y0, a.act == Act::AltDrag);
        motion((a.x0 + a.x1) / 2, (a.y0 + a.y1) / 2);
        motion(a.x1, a.y1);
        release(a.x1, a.y1);
        break;
      case Act::Arrow: m.nudge(a.x0, a.y0, a.shift, a.var); break;
      case Act::AltArrow: m.nudge_text(a.x0, a.y0, a.shift, a.var); break;
      case Act::Type:
        m.on_dialogue_key();  // before the key takes effect
        view.content[ui::txt_dialogue] = a.text;
        m.on_dialogue_key_release();
        break;
      case Act::Apply: m.on_apply(); break;
      case Act::PickRow:
        view.selected[ui::lst_texts] = a.n;
        m.on_pick_text();
        break;
      case Act::Undo:
        if (a.shift)
          m._on_undo_key(false);
        else
          m.on_undo();
        break;
      case Act::Redo:
        if (a.shift)
          m._on_redo_key(false);
        else
          m.on_redo();
        break;
      case Act::Mode:
        user_sets(ui::var_mode, a.text);
        m.on_mode_change();
        break;
      case Act::Shape:
        user_sets(ui::var_shape, a.text);
        m.on_shape_change();
        break;
      case Act::ShapeField:
        user_sets(a.var, a.text);
        m.on_shape_param();
        break;
      case Act::Tail:
        user_sets(ui::var_tail, a.n ? "1" : "0");
        m.on_tail_toggle();
        break;
      case Act::TailStyle:
        user_sets(ui::var_tailstyle, a.text);
        m.on_tail_style_change();
        break;
      case Act::Color:
        dialogs.colors = {a.color};
        switch (a.n) {
          case 0: m.on_pick_color(); break;
          case 1: m.on_pick_emph_color(); break;
          case 2: m.on_pick_fill(); break;
          case 3: m.on_pick_line(); break;
          case 5: m.on_pick_outline_color(); break;
          default: m.on_pick_erase(); break;
        }
        dialogs.colors.clear();
        break;
      case Act::Font:
        if (a.shift)
          m.on_pick_fallback_font(a.n);
        else
          m.on_pick_font(a.n);
        break;
      case Act::AutoSize:
        user_sets(ui::var_auto, a.n ? "1" : "0");
        m.on_auto_size_toggle();
        break;
      case Act::Size:
        user_sets(ui::var_size, a.text);
        m.on_size_change();
        break;
      case Act::AutoFill:
        user_sets(ui::var_autofill, a.n ? "1" : "0");
        m.on_autofill_toggle();
        break;
      case Act::Typeset:
        user_sets(a.var, a.text);
        m.on_typeset_change();
        break;
      case Act::Save: m.on_save(); break;
      case Act::Go: m.go(a.n); break;
      case Act::PickPage:
        view.selected[ui::lst_pages] = a.n;
        m.on_pick_page();
        break;
      case Act::Filter:
        user_sets(ui::var_only_flagged, a.n ? "1" : "0");
        m.apply_page_filter(false);
        break;
      case Act::Zoom:
        if (a.n == 0)
          m.set_zoom(std::nullopt);
        else
          m.set_zoom(a.n / 100.0);
        break;
    }
    dialogs.yes_no_cancel.clear();  // a question that was not asked
    if (a.idle) sched.run_all();
    // A click that found a bubble: remember where, to come back.
    if (page_open() && m.page.region && m.page.region->mode == velmora::SelMode::Detect && a.act == Act::Click) {
      auto& pts = bubble_points[m.page_number()];
      if (pts.size() < 40) pts.push_back({a.x0, a.y0});
    }
  }

  // ---- checking -----------------------------------------------------------------------

  // Where the time goes, by part (seconds).
  std::map<std::string, double> seconds;
  struct Timed {
    double& into;
    std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::now();
    ~Timed() { into += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); }
  };

  // What the page shows, as this test works it out: the committed image of the
  // records (cached while the records, the re-edited one and the fallbacks stay
  // the same), and on it the region as applying would record it.
  struct Expected {
    std::string key;
    raster::RgbImage committed;
  } expected;
  raster::RgbImage preview_want, scaled_want;
  std::string preview_key;          // what preview_want was made from
  velmora::Placement scaled_for{0, 0, 0, 0, 0, 0};  // the placement scaled_want was made for
  raster::Resizer resizer;

  const raster::RgbImage& expected_committed() {
    Orinaka& m = *w;
    const velmora::ReplayDefaults d = m.replay_defaults();
    std::string key = records_text(*m.page.edits) + "|skip " +
                      (m.page.editing_idx ? std::to_string(*m.page.editing_idx) : "-") + "|" + d.font_path + "|" +
                      std::to_string(d.font_index) + "|" + Orinaka::_hex(d.emph_color) + "|" + m.page.base_path +
                      "|" + std::to_string(m.page_number());
    if (key != expected.key) {
      Timed t{seconds["replay"]};
      velmora::Replayer fresh;
      fresh.replay(m.images.base_img, *m.page.edits, m.page.editing_idx, d, expected.committed);
      expected.key = std::move(key);
    }
    return expected.committed;
  }

  // The controls and state that undo brings back, and the screen's mirror of them.
  std::string editing_state() {
    Orinaka& m = *w;
    std::ostringstream o;
    o << "records:\n" << records_text(*m.page.edits);
    o << region_state(false);
    o << "screen:";
    for (const auto& [k, v] : view.vars) o << " " << k << "=" << v;
    // A snapshot keeps the dialogue without its trailing line feeds, as a record does.
    std::string dialogue = view.content[ui::txt_dialogue];
    while (!dialogue.empty() && dialogue.back() == '\n') dialogue.pop_back();
    o << "\ndialogue: " << quoted(dialogue) << "\n";
    for (const char* label : {ui::btn_apply, ui::lbl_page, ui::lbl_erase, ui::lbl_tinfo, ui::lbl_mode_badge})
      o << label << ": " << view.text[label] << "\n";
    for (const char* sw : {ui::btn_color, ui::btn_emph, ui::btn_fill, ui::btn_line, ui::btn_erase})
      o << sw << ": " << view.bg[sw] << "\n";
    for (const auto& [p, shown] : view.panels) o << p << (shown ? "+" : "-") << " ";
    o << "\nenabled:";
    for (const char* e : {ui::sp_count, ui::btn_undo, ui::btn_redo}) o << " " << e << "=" << view.enabled[e];
    o << "\ndialogue rows:\n";
    for (const auto& r : view.rows[ui::lst_texts]) o << "  " << r << "\n";
    return o.str();
  }

  // The region and what composes it: the controls, colours, font, layout and
  // shape memory (not the records).
  std::string region_state(bool with_typed_text = true) {
    Orinaka& m = *w;
    std::ostringstream o;
    o << "editing: " << (m.page.editing_idx ? std::to_string(*m.page.editing_idx) : "-") << "\n";
    if (const auto& r = m.page.region) {
      o << "region: " << int(r->kind) << " " << int(r->mode) << " " << r->box.x << "," << r->box.y << "," << r->box.w
        << "," << r->box.h << " tail ";
      if (r->tail)
        o << (*r->tail)[0] << "," << (*r->tail)[1];
      else
        o << "-";
      o << " seed " << r->seed << " mask " << (r->mask ? "yes" : "no") << "\n";
    } else {
      o << "region: none\n";
    }
    o << "controls:";
    for (const auto& [k, v] : m.controls())
      if (k != ui::var_only_flagged && k != ui::var_font) o << " " << k << "=" << v;
    o << "\nstyle: " << m.style.font_path << "#" << m.style.font_index << " " << Orinaka::_hex(m.style.text_color)
      << Orinaka::_hex(m.style.emph_color) << Orinaka::_hex(m.style.erase_color) << " bubble "
      << Orinaka::_hex(m.bubble.fill_color) << Orinaka::_hex(m.bubble.line_color) << " layout "
      << m.bubble.layout.text_scale_x << "," << m.bubble.layout.text_scale_y << "," << m.bubble.layout.text_dx << ","
      << m.bubble.layout.text_dy << " adj range " << m.bubble._adj_lo << ".." << m.bubble._adj_hi << "\nmemory:";
    for (const auto& [shape, mem] : m.bubble.shape_mem) {
      o << " " << shape << "{";
      for (const auto& [k, v] : mem) o << k << "=" << v.dump() << ";";
      o << "}";
    }
    o << "\n";
    if (with_typed_text) o << "typed: " << quoted(view.content[ui::txt_dialogue]) << "\n";
    return o.str();
  }

  static std::string first_difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    size_t line = a.rfind('\n', i == 0 ? 0 : i - 1);
    line = line == std::string::npos ? 0 : line + 1;
    auto cut = [&](const std::string& s) {
      size_t e = s.find('\n', line);
      return s.substr(line, (e == std::string::npos ? s.size() : e) - line);
    };
    return "before: " + cut(a) + "\n   after: " + cut(b);
  }

  // Undo every step, then redo every step, with the page images set aside so
  // that no replay runs; the records and the editing state must come back.
  // Everything the round trip legitimately touches is put back afterwards, so
  // the walk goes on as if it had not happened.
  std::optional<std::string> undo_redo_round_trip() {
    Orinaka& m = *w;
    if (m.hist.history.empty()) return std::nullopt;
    const std::string before = editing_state();
    const size_t log_size = view.log.size();
    velmora::History hist = m.hist;
    const bool dirty = m.page.dirty;
    const std::set<int> unsaved = m.records.unsaved_pages;
    const auto numcache = m._numcache;
    const auto selected = view.selected;
    velmora::BubbleCache cache = std::move(m.page.bubble);
    raster::RgbImage base, committed;
    std::swap(base, m.images.base_img);
    std::swap(committed, m.images.committed);

    std::optional<std::string> fault;
    const size_t steps = m.hist.history.size();
    const std::string oldest = records_text(m.hist.history.front().edits);
    for (size_t i = 0; i < steps; ++i) m.on_undo();
    if (!m.hist.history.empty())
      fault = "undo stopped with " + std::to_string(m.hist.history.size()) + " steps left";
    else if (records_text(*m.page.edits) != oldest)
      fault = "undoing every step did not bring back the oldest step's records";
    for (size_t i = 0; i < steps && !fault; ++i) m.on_redo();
    if (!fault) {
      const std::string after = editing_state();
      if (after != before) fault = "undo all then redo all changed the state:\n   " + first_difference(before, after);
    }

    std::swap(base, m.images.base_img);
    std::swap(committed, m.images.committed);
    m.page.bubble = std::move(cache);
    m.hist = std::move(hist);
    m.page.dirty = dirty;
    m.records.unsaved_pages = unsaved;
    m._numcache = numcache;
    view.selected = selected;
    view.log.resize(log_size);
    m._update_undo_redo_buttons();
    return fault;
  }

  // The folder reopened in a fresh window: page `page_no` has `records` and
  // shows `image`; the saved picture is that image up to JPEG's loss.
  std::optional<std::string> reopened_matches(int page_no, const std::string& records,
                                               const raster::RgbImage& image) {
    FakeView v;
    FakeDialogs d;
    FakeScheduler s;
    testing_support::TempDir settings_home;
    auto other = open_window(v, d, s, settings_home / "settings.json");
    if (other->folder.targets.size() != other->folder.all_targets.size()) {
      other->set_control(ui::var_only_flagged, "0");
      other->apply_page_filter(false);
    }
    int idx = -1;
    for (size_t i = 0; i < other->folder.targets.size(); ++i)
      if (other->folder.targets[i].page == page_no) idx = static_cast<int>(i);
    if (idx < 0) return "the saved page " + std::to_string(page_no) + " is not in the reopened folder";
    other->load_target(idx);
    if (!other->page_open() || other->page_number() != page_no) return "the saved page did not reopen";
    if (records_text(*other->page.edits) != records)
      return "the reopened records differ from the saved ones:\n" + records_text(*other->page.edits) +
             "   instead of\n" + records;
    if (!same_pixels(other->images.committed, image))
      return "the reopened page's pixels differ: " + pixel_difference(other->images.committed, image);
    // The written picture: JPEG at quality 95 keeps every pixel near.
    const raster::RgbImage saved = raster::read_image(other->save_path());
    if (saved.width() != image.width() || saved.height() != image.height()) return "the saved picture has another size";
    long far = 0;
    for (size_t i = 0; i < image.byte_count(); ++i) far += std::abs(int(saved.data()[i]) - int(image.data()[i])) > 96;
    if (far > static_cast<long>(image.pixel_count() / 2000))
      return "the saved picture is not the page: " + std::to_string(far) + " channels far off";
    return std::nullopt;
  }

  struct Saving {
    int page = -1;
    std::string records;
    raster::RgbImage image;
  };
  // The open page as a save would write it (every record, none left out).
  Saving about_to_save() {
    Saving s;
    if (!page_open()) return s;
    s.page = w->page_number();
    s.records = records_text(*w->page.edits);
    velmora::Replayer fresh;
    fresh.replay(w->images.base_img, *w->page.edits, std::nullopt, w->replay_defaults(), s.image);
    return s;
  }

  // Every check after action `a`; the first fault found.
  std::optional<Failure> check(const Action& a, size_t log_from, const std::optional<Saving>& saving) {
    Orinaka& m = *w;
    if (dialogs.unexpected) return Failure{-1, "question", "a question came without an answer"};
    for (size_t i = log_from; i < view.log.size(); ++i) {
      const std::string& line = view.log[i];
      if (line.find("を再現できませんでした") != std::string::npos || line.find("文字を描けません") != std::string::npos ||
          line.find("フキダシを作れません") != std::string::npos || line.find("を書き出せません") != std::string::npos)
        return Failure{-1, "log", "the log says: " + line};
    }
    for (const auto& q : dialogs.asked)
      if (q.kind == "error") return Failure{-1, "save error", q.title + ": " + q.message};
    if (!page_open()) return std::nullopt;
    if (auto it = m.records.edits_by_page.find(m.page_number());
        it == m.records.edits_by_page.end() || it->second != m.page.edits)
      return Failure{-1, "page list", "the open page's records are not the page's entry in edits_by_page"};

    const raster::RgbImage& want = expected_committed();
    if (!same_pixels(m.images.committed, want))
      return Failure{-1, "committed", "the committed image is not the replay of the records: " +
                                          pixel_difference(m.images.committed, want)};

    if (sched.jobs.empty()) {  // nothing waits to be drawn
      // The full-size preview is worked out and compared again only when what
      // it is made of changed; the picture on the canvas after every action.
      std::string key = expected.key + "|" + region_state();
      if (key != preview_key) {
        Timed t{seconds["preview"]};
        preview_key.clear();
        preview_want = want;
        if (m.page.region) {
          const auto numcache = m._numcache;
          const Json rec = m._record_from_ui();
          m._numcache = numcache;
          velmora::Replayer fresh;
          try {
            fresh.apply(preview_want, rec, m.replay_defaults());
          } catch (const std::exception&) {
            // What cannot be applied shows nothing more (a bubble that cannot be built).
          }
          const size_t mark = view.log.size();
          const raster::RgbImage& composed = m.compose();
          view.log.resize(mark);
          if (!same_pixels(composed, preview_want))
            return Failure{-1, "preview",
                           "the preview is not the committed image with the region's record applied: " +
                               pixel_difference(composed, preview_want)};
        }
        preview_key = std::move(key);
        scaled_for = velmora::Placement{0, 0, 0, 0, 0, 0};
      }
      if (view.shown.empty()) return Failure{-1, "shown", "nothing was ever shown"};
      const FakeView::Shown& shown = view.shown.back();
      const velmora::Placement p =
          velmora::place_image(want.width(), want.height(), m.canvas.zoom, view.size.width, view.size.height);
      if (!(p == scaled_for)) {
        Timed t{seconds["scaling"]};
        resizer.resize(preview_want, p.dw, p.dh,
                       m.canvas.zoom < 1.0 ? raster::ResizeFilter::Triangle : raster::ResizeFilter::Nearest,
                       scaled_want);
        scaled_for = p;
      }
      if (shown.ox != p.ox || shown.oy != p.oy || !same_pixels(shown.image, scaled_want))
        return Failure{-1, "shown", "the canvas does not show the page as it is: " +
                                        pixel_difference(shown.image, scaled_want)};
    }
    if (view.shown.size() > 1) view.shown.erase(view.shown.begin(), view.shown.end() - 1);

    {
      Timed t{seconds["undo-redo"]};
      if (auto fault = undo_redo_round_trip()) return Failure{-1, "undo-redo", *fault};
    }

    if (saving && saving->page >= 0)
      for (size_t i = log_from; i < view.log.size(); ++i)
        if (view.log[i].rfind("💾 保存しました", 0) == 0) {
          Timed t{seconds["save"]};
          if (auto fault = reopened_matches(saving->page, saving->records, saving->image))
            return Failure{-1, "save", *fault};
          break;
        }
    (void)a;
    return std::nullopt;
  }

  // Performs `a` and checks; the fault, if any.
  std::optional<Failure> step(const Action& a) {
    const size_t log_from = view.log.size();
    std::optional<Saving> saving;
    const bool may_save = a.act == Act::Save || ((a.act == Act::Go || a.act == Act::PickPage || a.act == Act::Filter) &&
                                                 w->page.dirty && a.answer == velmora::Answer::Yes);
    if (may_save) saving = about_to_save();
    try {
      Timed t{seconds["actions"]};
      perform(a);
    } catch (const std::exception& e) {
      return Failure{-1, "threw", std::string("the handler threw: ") + e.what()};
    }
    try {
      return check(a, log_from, saving);
    } catch (const std::exception& e) {
      return Failure{-1, "check threw", std::string("checking threw: ") + e.what()};
    }
  }
};

// ---- choosing the next action --------------------------------------------------------

class Chooser {
 public:
  explicit Chooser(uint64_t seed) : rng_(seed) {}

  Action next(Session& s) {
    Orinaka& m = *s.w;
    const bool open = s.page_open();
    W_ = open ? m.images.committed.width() : 1240;
    H_ = open ? m.images.committed.height() : 1754;
    Action a;
    a.idle = chance(88);
    struct Weighted {
      int weight;
      Act act;
    };
    static const Weighted table[] = {
        {12, Act::Click}, {4, Act::DoubleClick}, {11, Act::Drag}, {4, Act::AltDrag}, {6, Act::Arrow},
        {3, Act::AltArrow}, {12, Act::Type}, {7, Act::Apply}, {4, Act::PickRow}, {6, Act::Undo}, {4, Act::Redo},
        {3, Act::Mode}, {3, Act::Shape}, {3, Act::ShapeField}, {2, Act::Tail}, {1, Act::TailStyle},
        {3, Act::Color}, {1, Act::Font}, {2, Act::AutoSize}, {2, Act::Size}, {1, Act::AutoFill}, {1, Act::Save},
        {1, Act::Go}, {1, Act::PickPage}, {1, Act::Filter}, {1, Act::Zoom}, {3, Act::Typeset}};
    int total = 0;
    for (const auto& t : table) total += t.weight;
    int r = below(total);
    for (const auto& t : table) {
      if (r < t.weight) {
        a.act = t.act;
        break;
      }
      r -= t.weight;
    }
    // Redo does something only straight after undo: there it comes often.
    if ((last_ == Act::Undo || last_ == Act::Redo) && chance(40)) a.act = chance(70) ? Act::Redo : Act::Undo;
    last_ = a.act;
    const auto& region = m.page.region;
    switch (a.act) {
      case Act::Click: {
        std::array<int, 2> p = point();
        const auto& pts = open ? s.bubble_points[m.page_number()] : std::vector<std::array<int, 2>>{};
        const int how = below(10);
        if (how < 3 && !pts.empty()) p = pts[below(static_cast<int>(pts.size()))];
        else if (how < 6 && !m.page.edits->empty()) p = inside(record_box(m, below(static_cast<int>(m.page.edits->size()))));
        else if (how < 7 && region) p = inside(region->box);
        a.x0 = p[0], a.y0 = p[1];
        break;
      }
      case Act::DoubleClick: {
        std::array<int, 2> p = region && chance(80) ? inside(region->box) : point();
        a.x0 = p[0], a.y0 = p[1];
        break;
      }
      case Act::Drag: {
        std::array<int, 2> from = point();
        if (region && chance(55)) {
          const raster::BoxI& b = region->box;
          const int k = below(7);
          if (k == 0) from = {b.x, b.y};
          else if (k == 1) from = {b.x + b.w, b.y};
          else if (k == 2) from = {b.x, b.y + b.h};
          else if (k == 3) from = {b.x + b.w, b.y + b.h};
          else if (k == 4 && region->tail) from = *region->tail;
          else from = inside(b);
        }
        a.x0 = from[0], a.y0 = from[1];
        a.x1 = a.x0 + between(-420, 420), a.y1 = a.y0 + between(-420, 420);
        if (chance(15)) a.x1 = a.x0 + between(-14, 14), a.y1 = a.y0 + between(-14, 14);
        break;
      }
      case Act::AltDrag: {
        std::array<int, 2> from = point();
        if (const auto& tb = m.page.bubble._last_text_box; tb && chance(85)) {
          const int k = below(5);
          from = k == 0 ? std::array<int, 2>{tb->x, tb->y}
                 : k == 1 ? std::array<int, 2>{tb->x + tb->w, tb->y + tb->h}
                 : k == 2 ? std::array<int, 2>{tb->x, tb->y + tb->h}
                          : inside(*tb);
        }
        a.x0 = from[0], a.y0 = from[1];
        a.x1 = a.x0 + between(-120, 120), a.y1 = a.y0 + between(-120, 120);
        break;
      }
      case Act::Arrow:
      case Act::AltArrow: {
        const int dir = below(4);
        a.x0 = dir == 0 ? -1 : dir == 1 ? 1 : 0;
        a.y0 = dir == 2 ? -1 : dir == 3 ? 1 : 0;
        a.shift = chance(35);
        static const char* focus[] = {"Canvas", "Canvas", "Canvas", "Spinbox", "Text", "Listbox"};
        a.var = focus[below(6)];
        break;
      }
      case Act::Type: a.text = typed(s.view.content[ui::txt_dialogue]); break;
      case Act::PickRow: a.n = between(-1, static_cast<int>(s.view.rows[ui::lst_texts].size())); break;
      case Act::Undo:
      case Act::Redo: a.shift = chance(30); break;
      case Act::Mode: a.text = chance(50) ? velmora::MODE_FIX : velmora::MODE_BUBBLE; break;
      case Act::Shape: a.text = std::string(shapes::SHAPES[below(5)]); break;
      case Act::ShapeField: shape_field(m, a); break;
      case Act::Tail: a.n = chance(50); break;
      case Act::TailStyle: a.text = chance(50) ? "triangle" : "bubbles"; break;
      case Act::Color:
        a.n = below(6);
        if (chance(85)) a.color = raster::Rgb{uint8_t(below(256)), uint8_t(below(256)), uint8_t(below(256))};
        break;
      case Act::Font:
        a.shift = chance(30);  // the fallback faces' box
        a.n = between(-1, 3);
        break;
      case Act::AutoSize: a.n = chance(55); break;
      case Act::Size: a.text = std::to_string(between(6, 140)); break;
      case Act::AutoFill: a.n = chance(60); break;
      case Act::Typeset: {
        // The option panel's controls; the spin boxes also take what a user may type.
        static const char* const vars[] = {ui::var_breaking,      ui::var_kinsoku,   ui::var_tcy_digits,
                                           ui::var_tcy_marks,     ui::var_outline_width, ui::var_row_pitch,
                                           ui::var_col_pitch,     ui::var_glyph_forms,   ui::var_punct};
        a.var = vars[below(9)];
        static const char* const digits[] = {"2", "3", "4", "5", "1", "", "3.7", "x"};
        static const char* const widths[] = {"0", "1", "3", "20", "25", "-2", "", "2.5"};
        static const char* const pitches[] = {"1.0", "0.8", "1.5", "1.25", "0.2", "4", "", "1,1"};
        if (a.var == ui::var_tcy_digits)
          a.text = digits[below(8)];
        else if (a.var == ui::var_outline_width)
          a.text = widths[below(8)];
        else if (a.var == ui::var_row_pitch || a.var == ui::var_col_pitch)
          a.text = pitches[below(8)];
        else
          a.text = chance(50) ? "1" : "0";
        break;
      }
      case Act::Go:
        a.n = chance(50) ? 1 : -1;
        a.answer = answer();
        break;
      case Act::PickPage:
        a.n = between(-1, static_cast<int>(s.view.rows[ui::lst_pages].size()) - 1);
        a.answer = answer();
        break;
      case Act::Filter:
        a.n = m.ticked(ui::var_only_flagged) ? 0 : 1;
        a.answer = answer();
        break;
      case Act::Zoom: {
        static const int zooms[] = {0, 0, 100, 50, 150};
        a.n = zooms[below(5)];
        break;
      }
      default: break;
    }
    return a;
  }

 private:
  std::mt19937_64 rng_;
  Act last_ = Act::Apply;
  int W_ = 1240, H_ = 1754;

  int below(int n) { return n <= 0 ? 0 : static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  int between(int lo, int hi) { return lo + below(hi - lo + 1); }
  bool chance(int percent) { return below(100) < percent; }
  velmora::Answer answer() {
    const int k = below(10);
    return k < 4 ? velmora::Answer::Yes : k < 8 ? velmora::Answer::No : velmora::Answer::Cancel;
  }
  // Mostly on the page, now and then a little off it.
  std::array<int, 2> point() { return {between(-20, W_ + 20), between(-20, H_ + 20)}; }
  std::array<int, 2> inside(const raster::BoxI& b) {
    return {b.x + between(0, std::max(0, b.w)), b.y + between(0, std::max(0, b.h))};
  }
  static raster::BoxI record_box(const Orinaka& m, int k) {
    try {
      return velmora::record_box(*(*m.page.edits)[static_cast<size_t>(k)]);
    } catch (const std::exception&) {
      return {0, 0, 1, 1};
    }
  }

  // The dialogue box after one key (or a paste): never starting with white
  // space, which the preview trims and a record keeps.
  std::string typed(const std::string& now) {
    static const char* chars[] = {"あ", "い", "鍵", "か", "ー", "…", "！", "？", "*", "1", "2", "「", "」", "ッ", "A"};
    static const char* lines[] = {"鍵は昨日ここに置いたはず…", "探すしかないか", "*走らないで*！", "えっ、*鍵*がない!?",
                                  "12時に\n集合", "――その日", "ドキドキ", "あ"};
    const int k = below(20);
    if (k < 11) return now + chars[below(15)];
    if (k < 14) {  // backspace, one code point
      std::string s = now;
      while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
      if (!s.empty()) s.pop_back();
      while (!s.empty() && s.front() == '\n') s.erase(0, 1);
      return s;
    }
    if (k < 16) return now.empty() ? std::string("な") : now + "\n";
    if (k < 19) return lines[below(8)];
    return "";
  }

  void shape_field(const Orinaka& m, Action& a) {
    const velmora::AdjSpec* adj = velmora::shape_spec(m.control(ui::var_shape));
    const int k = below(4);
    if (k == 0) {
      a.var = ui::var_adj;
      const double lo = adj ? adj->range.lo : 0, hi = adj ? adj->range.hi : 1;
      std::ostringstream o;
      o << lo + (hi - lo) * (between(-10, 110) / 100.0);
      a.text = o.str();
    } else if (k == 1) {
      a.var = ui::var_count;
      a.text = std::to_string(chance(30) ? 0 : between(0, 44));
    } else if (k == 2) {
      a.var = ui::var_lw;
      a.text = std::to_string(between(0, 14));
    } else {
      a.var = ui::var_tailw;
      a.text = std::to_string(between(4, 80));
    }
  }
};

// ---- running and shrinking -----------------------------------------------------------

struct WalkOutcome {
  std::vector<Action> actions;  // every action performed, the failing one last
  std::optional<Failure> failure;
  std::string summary;          // what the walk got done, counted from the log
};

// How often the log reports each kind of event.
inline std::string log_summary(const std::vector<std::string>& log) {
  const std::pair<const char*, const char*> kinds[] = {
      {"✅ 適用しました", "applied"}, {"✅ ", "replaced"}, {"✏️ ", "recalled"}, {"🎯 ", "bubbles detected"},
      {"⬛ ", "rectangles"}, {"💬 ", "bubbles placed"}, {"↩️ ", "undone"}, {"↪️ ", "redone"},
      {"💾 保存しました", "saved"}, {"📖 ", "pages opened"}, {"⚠️ ", "warnings"}};
  std::map<std::string, int> n;
  for (const auto& line : log)
    for (const auto& [prefix, name] : kinds)
      if (line.rfind(prefix, 0) == 0) {
        ++n[name];
        break;
      }
  std::string out;
  for (const auto& [prefix, name] : kinds) out += std::string(out.empty() ? "" : ", ") + name + " " + std::to_string(n[name]);
  return out;
}

// A walk of `steps` actions chosen from `seed`.
inline WalkOutcome run_walk(uint64_t seed, int steps, const std::function<void(int)>& progress = {}) {
  WalkOutcome out;
  Session s;
  Chooser choose(seed);
  for (int i = 0; i < steps; ++i) {
    out.actions.push_back(choose.next(s));
    if (auto f = s.step(out.actions.back())) {
      f->step = i;
      out.failure = std::move(f);
      return out;
    }
    if (progress) progress(i);
  }
  out.summary = log_summary(s.view.log) + "; seconds:";
  for (const auto& [part, t] : s.seconds) out.summary += " " + part + " " + std::to_string(static_cast<int>(t));
  for (const auto& [page, list] : s.w->records.edits_by_page)
    out.summary += "; page " + std::to_string(page) + ": " + std::to_string(list->size()) + " records";
  return out;
}

// The given actions from a fresh copy; the first fault.
inline std::optional<Failure> replay_actions(const std::vector<Action>& actions) {
  Session s;
  for (size_t i = 0; i < actions.size(); ++i)
    if (auto f = s.step(actions[i])) {
      f->step = static_cast<int>(i);
      return f;
    }
  return std::nullopt;
}

// The failing actions made shorter: the prefix up to the failure, then runs of
// actions dropped (halves, quarters, ... single actions) as long as the same
// check still fails, within `budget`.
inline std::vector<Action> shrink(std::vector<Action> actions, const Failure& failure, std::chrono::seconds budget,
                                  std::string& note) {
  const auto until = std::chrono::steady_clock::now() + budget;
  actions.resize(static_cast<size_t>(failure.step) + 1);
  auto still_fails = [&](const std::vector<Action>& trial, size_t& fail_at) {
    auto f = replay_actions(trial);
    if (!f || f->kind != failure.kind) return false;
    fail_at = static_cast<size_t>(f->step);
    return true;
  };
  size_t at = 0;
  if (!still_fails(actions, at)) {
    note = "the prefix did not fail again from a fresh copy; shown as it ran";
    return actions;
  }
  actions.resize(at + 1);
  int runs = 1;
  for (size_t chunk = std::max<size_t>(1, actions.size() / 2); chunk >= 1; chunk /= 2) {
    for (size_t i = 0; i + 1 < actions.size();) {  // the failing action itself stays
      if (std::chrono::steady_clock::now() > until) {
        note = "shrinking stopped at its time limit after " + std::to_string(runs) + " runs";
        return actions;
      }
      const size_t len = std::min(chunk, actions.size() - 1 - i);
      std::vector<Action> trial(actions.begin(), actions.begin() + static_cast<long>(i));
      trial.insert(trial.end(), actions.begin() + static_cast<long>(i + len), actions.end());
      ++runs;
      if (still_fails(trial, at)) {
        trial.resize(at + 1);
        actions = std::move(trial);
      } else {
        i += len;
      }
    }
    if (chunk == 1) break;
  }
  note = "shrunk in " + std::to_string(runs) + " runs";
  return actions;
}

}  // namespace velmora_walk
