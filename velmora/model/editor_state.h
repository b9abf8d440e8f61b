// The editor's state, grouped by what it belongs to. Orinaka owns one of each
// by value; a group that starts afresh (a new page, a new folder) is reset by
// one assignment of its default value.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bubble_shapes/build_bubble.h"
#include "raster/image.h"
#include "typeset_bubbles/font_discovery.h"
#include "typeset_bubbles/page_script.h"
#include "velmora/model/ports.h"
#include "velmora/model/records.h"
#include "velmora/model/region.h"
#include "velmora/model/shape_params.h"
#include "velmora/model/snapshot.h"
#include "velmora/model/work_list.h"

namespace velmora {

// The open folder and its work list.
struct Folder {
  std::string images_dir;
  std::string yaml_path;
  bool _yaml_from_arg = false;
  std::string repair_list;
  std::vector<Target> all_targets;
  std::vector<Target> targets;  // as the page list shows them (filtered)
};

// Records of every page visited since the folder was opened, saved or not.
struct PageRecords {
  std::map<int, EditListPtr> edits_by_page;
  std::map<int, std::vector<std::string>> legacy_by_page;  // earlier-version files that saving tidies away
  std::set<int> unsaved_pages;
};

// The built bubble of a bubble region, kept while its key stays the same.
struct BubbleCache {
  std::optional<shapes::BuiltBubble> _built;
  std::optional<std::string> _built_key;
  std::optional<raster::BoxI> _auto_tbox;
  std::optional<raster::BoxI> _last_text_box;  // the text box of the last composition
};

// The page being edited. The images are not here: their buffers outlive pages.
struct OpenPage {
  int idx = -1;                 // position in Folder::targets; -1 with no page open
  std::string cur_path;         // the page's image file, also the save target
  std::string base_path;        // the file the base image was read from
  EditListPtr edits = std::make_shared<EditList>();  // the same list object as in edits_by_page
  std::optional<int> editing_idx;
  std::optional<Region> region;
  bool dirty = false;
  std::vector<typeset::DialogueEntry> texts;
  std::vector<std::pair<std::string, int>> _text_list_rows;  // ("script", k) or ("edit", j)
  BubbleCache bubble;
  std::optional<Drag> _drag;
  bool _opt_down = false;
};

// Page-size images, held as buffers that are reused from page to page and
// from render to render (fresh memory of a page's size is costly). An empty
// image stands for "absent".
struct PageImages {
  raster::RgbImage base_img;
  raster::RgbImage committed;
  raster::RgbImage preview;
  // Drops the pictures and keeps the storage.
  void clear() {
    base_img.reset(0, 0);
    committed.reset(0, 0);
    preview.reset(0, 0);
  }
};

// Undo and redo of the open page.
struct History {
  std::vector<Snapshot> history;
  std::vector<Snapshot> redo_stack;
  std::optional<Snapshot> _pending;
  std::optional<std::string> _last_tag;
};

// What shapes the next bubble besides its controls' values.
struct BubbleSettings {
  raster::Rgb fill_color{255, 255, 255};
  raster::Rgb line_color{20, 20, 20};
  double _adj_lo = 0.0, _adj_hi = 0.5;
  // Remembered shape parameters per shape (parameter name to value).
  std::map<std::string, ShapeMemory> shape_mem;
  std::map<std::string, double> tscale_mem;
  TextLayout layout;  // text_scale_x, text_scale_y, text_dx, text_dy
};

// Typeface and colours of the lettering and of erasing.
struct LetteringStyle {
  std::string font_path;
  int font_index = 0;
  std::vector<typeset::FontEntry> fonts;
  raster::Rgb text_color{20, 20, 20};
  raster::Rgb emph_color{200, 30, 30};
  raster::Rgb erase_color{255, 255, 255};
  // The fallback face of the lettering ("": none), chosen in its own combo box.
  std::string fallback_path;
  int fallback_index = 0;
};

// The page canvas: scale, placement and the picture last shown.
struct CanvasView {
  double zoom = 1.0;
  int ox = 0, oy = 0;
  // The scaled image last shown; its buffer is reused by the next drawing of
  // the same size. Absent when the canvas is empty.
  std::optional<raster::RgbImage> _photo;
  Scheduler::JobId _fit_job = 0;
  Scheduler::JobId _render_job = 0;
  Scheduler::JobId _font_poll_job = 0;
  bool _want_fit = true;
};

}  // namespace velmora
