// Orinaka, the editor's main window, without its widgets.
//
// The class holds all editor state and the handlers of every user action. It
// reaches the screen only through the three ports (View, Dialogs, Scheduler);
// the Tk side builds the widgets, mirrors every control variable into the model
// with `set_control`, and binds the handlers below.
//
// Life of a window:
//   1. construct: the state fields take their start values (no port is used);
//   2. the Tk side builds the widgets, creating each control variable with
//      `control(var)` as its first value (see `controls()`);
//   3. `start()`: the default font, then the start folder (--dir, else the last
//      folder of the settings file);
//   4. the event loop calls the handlers; the close request calls `_on_close()`,
//      and the Tk side destroys the window when it returns true.
//
// Widget names used with the View: lbl_page, txt_issues, lst_pages, lbl_legend,
// chk_only, btn_save, btn_apply, btn_undo, btn_redo, lbl_zoom, lbl_cursor, and
// the page canvas through the canvas_* calls. Control variables: see `controls()`.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "raster/image.h"
#include "raster/resize.h"
#include "typeset_bubbles/font_discovery.h"
#include "typeset_bubbles/page_script.h"
#include "velmora/model/command_line.h"
#include "velmora/model/ports.h"
#include "velmora/model/records.h"
#include "velmora/model/region.h"
#include "velmora/model/snapshot.h"
#include "velmora/model/sync_queue.h"
#include "velmora/model/window_look.h"
#include "velmora/model/work_list.h"

namespace shapes {
struct BuiltBubble;
}

namespace velmora {

using ImagePtr = std::shared_ptr<const raster::RgbImage>;

// The font scan's one result: the entries, or the failure's text.
struct FontScanResult {
  std::vector<typeset::FontEntry> fonts;
  std::optional<std::string> error;
};

// Texts of the window that other Parts also write.
inline constexpr const char* NO_FOLDER_LABEL = "（フォルダ未選択）";
inline constexpr const char* WINDOW_TITLE = "🖊 Orinaka — 誤字を直す／フキダシを置く";
inline constexpr const char* LEGEND_ALL = "✅ 保存済み\n🚨 要再生成\n⚠️ 軽微\n・  指摘なし";
inline constexpr const char* LEGEND_FLAGGED = "🚨 要再生成\n⚠️ 軽微\n✅ 保存済み";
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

  // ---- page files (reading side) ---------------------------------------------
  std::string _edits_json_path_for(int page) const;
  std::string _original_path_for(int page) const;
  std::vector<std::string> _legacy_paths(int page) const;
  // The list under "edits", or nullopt (missing file silently; unreadable or
  // malformed file with a log line).
  std::optional<EditList> _load_edits_json(const std::string& path);
  std::pair<std::optional<EditList>, std::vector<std::string>> _load_legacy_edits(int page);
  std::string save_path() const { return cur_path; }
  // Saving the open page. Not built yet: does nothing, so a Yes to a
  // "保存しますか？" question leaves the edits in memory, unsaved.
  void on_save();

  // ---- edits and preview (the replay and the region come later) --------------
  // Replays `edits` (but `skip_idx`) over `base_img` into `committed`. Until
  // replay exists, `committed` is the base image itself.
  void rebuild_committed(std::optional<int> skip_idx = std::nullopt);
  // Composes the preview (the committed image for now), shows it and its overlay.
  void render_preview();
  // Rebuilds the dialogue list; a no-op until the dialogue list exists.
  void _refresh_text_list(bool initial = false);
  // Enables the undo and redo buttons by the stacks.
  void _update_undo_redo_buttons();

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

  // ======== state fields ============================================================
  std::string images_dir;
  std::string yaml_path;
  bool _yaml_from_arg = false;
  std::string repair_list;
  std::string font_path;
  int font_index = 0;
  std::vector<typeset::FontEntry> fonts;
  SyncQueue<FontScanResult> _font_q;
  raster::Rgb text_color{20, 20, 20};
  raster::Rgb emph_color{200, 30, 30};
  raster::Rgb fill_color{255, 255, 255};
  raster::Rgb line_color{20, 20, 20};
  raster::Rgb erase_color{255, 255, 255};
  std::map<std::string, double> _numcache;
  double _adj_lo = 0.0, _adj_hi = 0.5;
  std::vector<Target> all_targets;
  std::vector<Target> targets;
  int idx = -1;
  std::vector<typeset::DialogueEntry> texts;
  std::vector<std::pair<std::string, int>> _text_list_rows;  // ("script", k) or ("edit", j)
  ImagePtr base_img;
  ImagePtr committed;
  ImagePtr preview;
  EditListPtr edits = std::make_shared<EditList>();
  std::map<int, EditListPtr> edits_by_page;
  std::map<int, std::vector<std::string>> legacy_by_page;
  std::optional<int> editing_idx;
  std::vector<Snapshot> history;
  std::vector<Snapshot> redo_stack;
  std::optional<Snapshot> _pending;
  std::optional<std::string> _last_tag;
  std::set<int> unsaved_pages;
  bool dirty = false;
  std::string cur_path;
  std::string base_path;
  std::optional<Region> region;
  // Remembered shape parameters per shape (parameter name to value).
  std::map<std::string, std::map<std::string, nlohmann::json>> shape_mem;
  std::map<std::string, double> tscale_mem;
  std::shared_ptr<const shapes::BuiltBubble> _built;
  std::optional<std::string> _built_key;
  std::optional<raster::BoxI> _auto_tbox;
  std::optional<raster::BoxI> _last_text_box;
  bool _opt_down = false;
  double text_scale_x = 1.0, text_scale_y = 1.0;
  int text_dx = 0, text_dy = 0;
  double zoom = 1.0;
  int ox = 0, oy = 0;
  // The scaled image last shown on the canvas; its buffer is reused by the next
  // drawing of the same size. Absent when the canvas is empty.
  std::optional<raster::RgbImage> _photo;
  Scheduler::JobId _render_job = 0;
  std::optional<Drag> _drag;
  Scheduler::JobId _fit_job = 0;
  bool _want_fit = true;

 private:
  // Drops the open page: images, paths, region, canvas.
  void close_page();
  void set_issues_text(const Target* t);
  bool ask_save_before_leaving();  // false: the user cancelled

  View& view_;
  Dialogs& dialogs_;
  Scheduler& scheduler_;
  std::string settings_file_;
  std::string dir_arg_;
  std::map<std::string, std::string> controls_;
  raster::Resizer resizer_;
};

}  // namespace velmora
