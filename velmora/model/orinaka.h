// Orinaka, the editor's main window, without its widgets.
//
// The class owns all editor state, grouped in the structs of editor_state.h,
// and the handlers of every user action. The handlers read controls, call the
// free functions of the model's other files and write to the screen through the
// three ports (View, Dialogs, Scheduler); the Tk side builds the widgets,
// mirrors every control variable into the model with `set_control`, and binds
// the handlers.
//
// Life of a window:
//   1. construct: the state takes its start values (no port is used);
//   2. the Tk side builds the widgets, creating each control variable with
//      `control(var)` as its first value (see `controls()`);
//   3. `start()`: the default font, then the start folder (--dir, else the last
//      folder of the settings file);
//   4. the event loop calls the handlers; the close request calls `_on_close()`,
//      and the Tk side destroys the window when it returns true.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "raster/image.h"
#include "raster/resize.h"
#include "velmora/model/archive.h"
#include "velmora/model/command_line.h"
#include "velmora/model/editor_state.h"
#include "velmora/model/history.h"
#include "velmora/model/font_scan.h"
#include "velmora/model/ports.h"
#include "velmora/model/preview.h"
#include "velmora/model/records.h"
#include "velmora/model/replay.h"
#include "velmora/model/shape_params.h"
#include "velmora/model/sync_queue.h"

namespace velmora {

// Texts of the window that other parts of the editor also write.
inline constexpr const char* NO_FOLDER_LABEL = "（フォルダ未選択）";
inline constexpr const char* WINDOW_TITLE = "🖊 Orinaka — 誤字を直す／フキダシを置く";
inline constexpr const char* LEGEND_ALL = "✅ 保存済み\n🚨 要再生成\n⚠️ 軽微\n・  指摘なし";
inline constexpr const char* LEGEND_FLAGGED = "🚨 要再生成\n⚠️ 軽微\n✅ 保存済み";
inline constexpr const char* APPLY_LABEL = "✅ 適用";
inline constexpr const char* SAVE_LABEL = "💾 保存";
inline constexpr int FIT_DELAY_MS = 150;

class Orinaka {
 public:
  Orinaka(View& view, Dialogs& dialogs, Scheduler& scheduler, CommandLine options,
          std::string settings_file);
  ~Orinaka();
  Orinaka(const Orinaka&) = delete;
  Orinaka& operator=(const Orinaka&) = delete;

  // Steps of start-up that need the widgets: logs the default font (or why there
  // is none) and opens the --dir folder, else the remembered last folder when it
  // still exists (silently nothing otherwise).
  void start();

  // The default font finder; replaceable before start() (tests use a fixed one).
  // Returns the font path or throws with the reason.
  std::function<std::string()> find_default_font;

  // Draws the seed of a new bubble's outline, 0 to 1000000; replaceable
  // (tests give a fixed sequence, so that a session can be repeated exactly).
  std::function<int64_t()> new_bubble_seed;

  // ---- control values (what the user typed or ticked) ----------------------
  // Called by the Tk side's variable traces; only stores the text.
  void set_control(const std::string& var, const std::string& value);
  // The raw text of a control ("" for an unknown one); ticks are "1" or "0".
  const std::string& control(const std::string& var) const;
  bool ticked(const std::string& var) const;
  // Every control variable with its present value.
  const std::map<std::string, std::string>& controls() const { return controls_; }
  // Sets a control from the model side: stores it and updates the Tk variable.
  void put_control(const std::string& var, const std::string& value);

  // ---- widget helpers --------------------------------------------------------
  // Reads a numeric entry without ever failing: unreadable text gives the value
  // cached under `key` (or `dflt`); a number read is clamped into [lo, hi], made
  // whole (half to even) with `as_int`, cached and returned. Integer variables
  // (var_lw, var_tailw, var_count, var_size) cut a typed fraction toward zero.
  double _numv(const std::string& var, const std::string& key, double dflt, double lo, double hi,
               bool as_int = false);
  // The control as a number read the same way, unclamped, or `dflt`.
  double _safe_get(const std::string& var, double dflt) const;
  static std::string _hex(raster::Rgb rgb);
  // Appends a line to the operation log.
  void log(const std::string& msg);

  // ---- folder and pages ------------------------------------------------------
  void on_pick_folder();
  void load_folder(const std::string& d);
  void on_clear_session();
  void _reset_session_state();
  // The "🚨 指摘だけ表示" check box (initial false) and the first view of a folder.
  void apply_page_filter(bool initial = false);
  std::string _page_mark(const Target& t) const;
  std::string _page_tag(const Target& t) const;
  void refresh_page_list();
  // The page list's <<ListboxSelect>>: reads the selected row from the View.
  void on_pick_page();
  void go(int step);
  void go_to(int n);
  void load_target(int i);
  void _update_page_label();

  // ---- page files ------------------------------------------------------------
  std::string save_path() const { return page.cur_path; }
  std::string edits_json_path() const;
  std::string _edits_json_path_for(int page_no) const;
  std::string _original_path_for(int page_no) const;
  std::vector<std::string> _legacy_paths(int page_no) const;
  // Finishes or clears away the saves in folder `d` that were killed part way
  // (recover_interrupted_saves); run before the folder is listed, so that a page
  // whose file was mid-rename is there. Returns the log lines that tell of it.
  std::vector<std::string> _finish_interrupted_saves(const std::string& d);
  // The list under "edits", or nullopt (missing file silently; unreadable or
  // malformed file with a log line).
  std::optional<EditList> _load_edits_json(const std::string& path);
  std::pair<std::optional<EditList>, std::vector<std::string>> _load_legacy_edits(int page_no);
  // After applying, undoing and redoing: the page's list in edits_by_page, and
  // the page among the unsaved ones exactly when the list is not empty.
  void _store_page_edits();
  // Saves the open page: archives the previous version, writes the page and its
  // record file. Nothing is lost when it fails: the error box says why, and the
  // page's files stay as they were.
  void on_save();
  // Writes the open page's layered files, {stem}.psd and {stem}.ora, beside it:
  // the page as saving would write it, every record a group of layers. The
  // page's own files are not touched; the log says what was written or why not.
  void on_export();

  // ---- records and replay ------------------------------------------------------
  // The fallbacks a record's missing font and emphasis colour take.
  ReplayDefaults replay_defaults() const;
  // A mask of the base image's size as text, or nullopt.
  std::optional<std::string> _encode_mask(const raster::Mask* mask) const;
  // The text of a record's mask; nullopt when absent, unreadable or not of the base image's size.
  std::optional<raster::Mask> _decode_mask(const nlohmann::ordered_json& text) const;
  // Replays the page's records (but `skip_idx`) over the base image into
  // `images.committed`, logging each record that fails.
  void rebuild_committed(std::optional<int> skip_idx = std::nullopt);

  // ---- the region and its preview ----------------------------------------------
  // A dragged rectangle (already fitted to the page) becomes the region, in
  // the fixing mode a rectangle to erase and letter, in the bubble mode a new bubble.
  void _new_text_region(const raster::BoxI& box);
  void _new_bubble(const raster::BoxI& box);
  // The first tail tip of a bubble box: below its centre, kept 4 pixels off the page's bottom.
  PointI _default_tail(const raster::BoxI& box) const;
  // The newest record whose box holds the point, edges included.
  std::optional<int> _find_edit_at(int ix, int iy) const;
  // The bubble interior at the point, from a click in the fixing mode: the
  // region and its log line, or the reason in the log. True when one was found.
  bool _detect_bubble_at(int ix, int iy);
  // Recalls record k into the controls and the region (edit mode).
  void load_prior_edit(int k);
  void _leave_edit_mode_if_active();
  void _end_edit_mode();
  // The bubble region's built bubble, rebuilt (in the cached one's storage)
  // only when its key changed; null without a bubble region or when it cannot be built.
  const shapes::BuiltBubble* _current_built();
  // The committed image with the region composed on it (the committed image
  // itself without a region).
  const raster::RgbImage& compose();
  // Composes, shows it and its overlay.
  void render_preview();
  // One pending render, `delay` ms after the last request.
  void schedule_render(int delay = 120);
  void _do_render();
  void on_size_change();
  // The automatic-size box: the size is fitted afresh at the next render.
  void on_auto_size_toggle();
  // The "6. 組版" controls: the typesetting options of the next record.
  void on_typeset_change();
  // The lettering of the next record as the controls hold it, its text left
  // empty; without `with_size` the size field is not read (it stays 20).
  Lettering _lettering_from_ui(bool with_size = true);
  // A typesetting option's value as the panel shows it, and showing a value (one
  // that cannot be used shows the default).
  Json _option_value(const LetteringField& f);
  void _put_option(const LetteringField& f, const Json& value);
  // Whether an option lives in a control's text (the fallback face does not).
  static bool _option_has_text(const LetteringField& f) {
    return f.control.var && f.control.kind != ControlKind::FontChoice;
  }
  // The hint under the typesetting options says when the current face has no
  // vertical forms of its own.
  void _show_forms_hint();
  // The fallback combo box shows style.fallback_path and style.fallback_index.
  void _show_fallback_font();
  // A new record from the region and the controls, in the record file's key order.
  Json _record_from_ui();
  void on_apply();

  // ---- pointer and keys ----------------------------------------------------------
  // Canvas events in window coordinates; `with_option` when Option/Alt is held.
  void _press(double ex, double ey, bool with_option);
  void on_press(double ex, double ey);
  void on_motion(double ex, double ey);
  void on_release(double ex, double ey);
  void on_double(double ex, double ey);
  // The arrow keys: move the region by (dx, dy), or with `resize` change its
  // size. `focus_class` is the Tk class of the widget with the keyboard focus:
  // a text box, an entry, the font box or a list keeps its keys. True when the
  // key was taken.
  bool nudge(int dx, int dy, bool resize, const std::string& focus_class);
  // Option/Alt with the arrow keys: the bubble's text area.
  bool nudge_text(int dx, int dy, bool resize, const std::string& focus_class);

  // ---- modes and the bubble controls -------------------------------------------------
  Mode mode() const;
  void on_mode_change(bool quiet = false);
  static std::string _tint(const std::string& color);
  bool _region_fits_mode() const;
  void on_shape_change(bool render = true, bool keep_tail = false);
  // The numeric fields of the shape panel: the shape's memory, a render 60 ms later.
  void on_shape_param();
  void on_tail_toggle();
  void on_tail_style_change();

  // ---- undo (the steps the editing handlers push) --------------------------------
  // The whole editing state of the page now.
  Snapshot _snapshot();
  // Adds an undo step tagged `tag` (runs of a coalescing tag make one step).
  void _push(const std::string& tag);
  // Pushes the press-time snapshot as `tag`.
  void _push_pending(const std::string& tag);
  void on_undo();
  void on_redo();
  // The undo and redo keys; left to the dialogue box while it has the focus.
  // True when the key was taken (its event then goes no further).
  bool _on_undo_key(bool dialogue_has_focus);
  bool _on_redo_key(bool dialogue_has_focus);
  // Brings a snapshot back, the page replayed and shown.
  void _restore(const Snapshot& snap);

  // ---- the dialogue box -----------------------------------------------------------
  void set_dialogue(const std::string& s);
  // The box's text trimmed at both ends: what the preview letters.
  std::string current_text();
  // The box's text without its trailing line feeds: what a record and a snapshot keep.
  std::string _dialogue_text();

  // ---- colours and fonts ------------------------------------------------------------
  void _swatch(const char* widget, raster::Rgb rgb);
  void set_erase_color(raster::Rgb rgb, bool automatic);
  // Samples the erase colour for a text region while automatic erase is on.
  void refresh_auto_fill();
  void _select_font(const std::string& path, int index);
  void set_color(raster::Rgb rgb);
  void on_pick_color();
  void on_pick_emph_color();
  void on_pick_outline_color();
  // Combo box entry `index` of the fallback faces: 0 is none, k the scanned face k - 1.
  void on_pick_fallback_font(int index);
  void on_pick_fill();
  void on_pick_line();
  void on_pick_erase();
  void on_autofill_toggle();
  // The background scan of the installed Japanese fonts, and its poll.
  void start_font_scan();
  void _poll_font_scan();
  void _fill_font_list(const FontScanResult& result);
  void on_pick_font(int index);
  // What the font scan runs; replaceable before start() (tests give a quick
  // one, or none to have no scan at all).
  FontLister font_lister = scan_installed_fonts;

  // Rebuilds the dialogue list; `initial` right after a page opened.
  void _refresh_text_list(bool initial = false);
  // Script line k into the dialogue box; in the bubble mode also its shape.
  void _apply_dialogue(int k, bool change_shape = true);
  void on_pick_text();
  // Every key press in the dialogue box (before it takes effect), and its release.
  void on_dialogue_key();
  void on_dialogue_key_release();
  // Enables the undo and redo buttons by the stacks.
  void _update_undo_redo_buttons();

  // ---- shape parameters and text layout ------------------------------------------
  // The selected shape ("oval" when the control holds no shape).
  std::string _selected_shape() const;
  // The shape parameter set from the bubble controls and the shape's memory.
  Json _shape_params();
  // The text layout as it goes into a record.
  Json _text_layout() const;
  void _set_text_layout(double sx, double sy, double dx, double dy, bool remember = true);
  void _update_text_readout();
  // A text area dragged to `box` (page pixels) becomes the layout, relative to
  // the auto text box; nothing without one.
  void _apply_text_box(const raster::BoxI& box);

  // ---- canvas view -------------------------------------------------------------
  // A pointer position in window coordinates to an image pixel (not clamped).
  std::array<int, 2> to_img(double ex, double ey);
  // An image position to canvas coordinates.
  std::array<double, 2> to_cv(double ix, double iy) const;
  // nullopt: fit mode; otherwise a fixed scale. Renders.
  void set_zoom(std::optional<double> z);
  void fit_zoom();
  // The canvas's <Configure>: one fit 150 ms after the last of a burst.
  void schedule_fit();
  void _do_fit();
  void blit(const raster::RgbImage& img);
  void draw_overlay();
  // The canvas's <Motion>: the cursor readout while a page is open.
  void on_hover(double ex, double ey);

  // ---- closing -------------------------------------------------------------------
  // The close request. Asks about unsaved work; false keeps the window open.
  // On true the last folder has been written to the settings file and the
  // caller destroys the window.
  bool _on_close();

  // ======== state ====================================================================
  Folder folder;
  PageRecords records;
  OpenPage page;
  PageImages images;
  History hist;
  BubbleSettings bubble;
  LetteringStyle style;
  CanvasView canvas;
  std::map<std::string, double> _numcache;
  SyncQueue<FontScanResult> _font_q;
  // The file-system calls of saving; tests replace one to make a save fail.
  FileOps file_ops = real_file_ops();
  // After the queue: it is cut off from the queue before the queue goes.
  FontScan _font_scan;

  // True while a page is open.
  bool page_open() const { return page.idx >= 0 && page.idx < static_cast<int>(folder.targets.size()); }
  // The open page's number; call only while a page is open.
  int page_number() const { return folder.targets[static_cast<size_t>(page.idx)].page; }

 private:
  // Drops the open page: images, paths, region, canvas.
  void close_page();
  void set_issues_text(const Target* t);
  // The question before unsaved changes are left behind; false: the user cancelled.
  bool ask_save_before_leaving();
  // One save of the open page; false when it failed (the error box was shown).
  bool save_open_page();
  // A colour chooser for `color`, its swatch repainted and the preview rendered when one is chosen.
  void pick_color_into(const char* title, raster::Rgb& color, const char* swatch);
  // The state an undo or redo brings back, and its log line.
  void take_history_move(const HistoryMove& move);

  View& view_;
  Dialogs& dialogs_;
  Scheduler& scheduler_;
  std::string settings_file_;
  std::string dir_arg_;
  std::map<std::string, std::string> controls_;
  raster::Resizer resizer_;
  Replayer replayer_;
  Preview preview_;
};

}  // namespace velmora
