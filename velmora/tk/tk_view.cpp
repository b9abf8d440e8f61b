/*
 * Turns the editor's view calls into Tcl commands sent through the host. Widgets and panels are
 * registered first; later calls look up the Tk path by name, so an unknown name throws before a
 * command goes out. List calls branch on the widget class, because combo boxes and listboxes take
 * different commands. Showing an image wipes the canvas, so overlays must be drawn after it, and
 * the photo lives from the first image until the canvas is cleared.
 */
#include "velmora/tk/tk_view.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "velmora/model/ui_names.h"

namespace velmora::tk {

std::string number_text(double v) {
  // The shortest form of a double needs at most 24 characters, so the buffer cannot run out; 2.0
  // gives "2" and 0.1 gives "0.1".
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

void TkView::name(const std::string& name, const std::string& path) { paths_[name] = path; }

void TkView::panel(const std::string& name, const std::string& path, std::vector<std::string> pack_options) {
  paths_[name] = path;
  // The frame must already exist in Tk, which is asked for its parent here.
  std::string parent = host_.call({"winfo", "parent", path});
  panels_[name] = Panel{path, parent, std::move(pack_options)};
  panel_order_.push_back(name);
}

const std::string& TkView::path(const std::string& name) const {
  auto it = paths_.find(name);
  if (it == paths_.end()) throw std::out_of_range(ui::no_widget(name));
  // The reference stays valid while more widgets are registered, since a std::map does not move
  // its entries.
  return it->second;
}

std::vector<std::string> TkView::names() const {
  std::vector<std::string> out;
  out.reserve(paths_.size());
  for (const auto& [name, path] : paths_) out.push_back(name);
  return out;
}

int TkView::to_int(const std::string& s) const {
  int v = 0;
  // Accepts "-1", but empty text, a leading space or a value beyond int ends in TclError.
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc()) throw TclError("not a whole number: " + s);
  return v;
}

void TkView::append_log(const std::string& line) {
  const std::string& w = path(ui::log_area);
  host_.call({w, "insert", "end", line + "\n"});
  host_.call({w, "see", "end"});
}

void TkView::set_text(const std::string& widget, const std::string& text) {
  host_.call({path(widget), "configure", "-text", text});
}

void TkView::set_foreground(const std::string& widget, const std::string& color) {
  host_.call({path(widget), "configure", "-foreground", color});
}

void TkView::set_background(const std::string& widget, const std::string& color) {
  host_.call({path(widget), "configure", "-background", color});
}

void TkView::set_enabled(const std::string& widget, bool enabled) {
  const std::string& w = path(widget);
  // A read-only combo box is enabled as "readonly", which keeps typing out.
  std::string cls = host_.call({"winfo", "class", w});
  if (cls == "TCombobox") {
    // The state command changes only the flags it is given: disabling leaves readonly set, and
    // enabling clears disabled before setting readonly again.
    host_.call({w, "state", enabled ? "!disabled" : "disabled"});
    if (enabled) host_.call({w, "state", "readonly"});
    return;
  }
  host_.call({w, "configure", "-state", enabled ? "normal" : "disabled"});
}

void TkView::set_text_content(const std::string& widget, const std::string& text) {
  const std::string& w = path(widget);
  std::string state = host_.call({w, "cget", "-state"});
  // A disabled text widget ignores insert and delete, so it is opened for the change and then put
  // back in its former state.
  if (state != "normal") host_.call({w, "configure", "-state", "normal"});
  host_.call({w, "delete", "1.0", "end"});
  host_.call({w, "insert", "1.0", text});
  if (state != "normal") host_.call({w, "configure", "-state", state});
}

std::string TkView::text_content(const std::string& widget) {
  // "end-1c" leaves out the line end a text widget always keeps last.
  return host_.call({path(widget), "get", "1.0", "end-1c"});
}

void TkView::set_var(const std::string& var, const std::string& value) {
  // Tcl would make any name a fresh variable that no control shows.
  if (!ui::is_variable(var)) throw std::out_of_range(ui::no_variable(var));
  host_.set_var(var, value);
}

bool TkView::is_combo(const std::string& path) const { return host_.call({"winfo", "class", path}) == "TCombobox"; }

void TkView::set_list_rows(const std::string& list, const std::vector<std::string>& rows) {
  const std::string& w = path(list);
  if (is_combo(w)) {
    std::vector<std::string> words = {"list"};
    words.insert(words.end(), rows.begin(), rows.end());
    // The option takes one Tcl list. Tcl's own list command quotes the rows, so "page 1" stays one
    // entry instead of becoming two.
    host_.call({w, "configure", "-values", host_.call(words)});
    return;
  }
  // Row colours vanish with the deleted rows, so they have to be set again after each refill.
  host_.call({w, "delete", "0", "end"});
  if (rows.empty()) return;
  std::vector<std::string> words = {w, "insert", "end"};
  words.insert(words.end(), rows.begin(), rows.end());
  host_.call(words);
}

void TkView::set_list_row_colors(const std::string& list, int row, const std::string& fg, const std::string& bg) {
  std::vector<std::string> words = {path(list), "itemconfigure", std::to_string(row)};
  if (!fg.empty()) words.insert(words.end(), {"-foreground", fg, "-selectforeground", fg});
  if (!bg.empty()) words.insert(words.end(), {"-background", bg});
  // The first three words only name the row. With no colour to add, Tk would take the command as a
  // query, so nothing is sent.
  if (words.size() > 3) host_.call(words);
}

void TkView::select_list_row(const std::string& list, int row) {
  const std::string& w = path(list);
  if (is_combo(w)) {
    if (row >= 0) host_.call({w, "current", std::to_string(row)});
    return;
  }
  // Setting a row adds to a listbox's selection, so the old selection is cleared first; a negative
  // row stops after that.
  host_.call({w, "selection", "clear", "0", "end"});
  if (row < 0) return;
  host_.call({w, "selection", "set", std::to_string(row)});
  host_.call({w, "see", std::to_string(row)});
}

int TkView::selected_list_row(const std::string& list) {
  const std::string& w = path(list);
  // A combo box answers -1 when its text matches no row, the same value a listbox without a
  // selection gives below.
  if (is_combo(w)) return to_int(host_.call({w, "current"}));
  std::string sel = host_.call({w, "curselection"});
  if (sel.empty()) return -1;
  // The first of several selected rows counts: "3 5" gives 3. A lone "3" has no space, so substr
  // takes it whole.
  return to_int(sel.substr(0, sel.find(' ')));
}

void TkView::set_spin_range(const std::string& widget, double lo, double hi, double step) {
  const std::string& w = path(widget);
  // A spin box clamps and reformats its text when its range changes; the text
  // is the model's, so it is put back as it was.
  std::string var = host_.call({w, "cget", "-textvariable"});
  std::string text = var.empty() ? std::string() : host_.get_var(var);
  host_.call({w, "configure", "-from", number_text(lo), "-to", number_text(hi), "-increment", number_text(step)});
  if (!var.empty()) host_.set_var(var, text);
}

void TkView::show_panel(const std::string& frame, bool shown) {
  auto it = panels_.find(frame);
  if (it == panels_.end()) throw std::out_of_range(ui::no_panel(frame));
  const Panel& p = it->second;
  // Tk is asked instead of keeping a flag; it answers "pack" even while the window is off screen.
  bool packed = host_.call({"winfo", "manager", p.path}) == "pack";
  if (!shown) {
    if (packed) host_.call({"pack", "forget", p.path});
    return;
  }
  if (packed) return;
  // Keep the panels in their built order whatever order they are shown in:
  // go in before the first later sibling that is showing.
  std::vector<std::string> words = {"pack", p.path};
  words.insert(words.end(), p.pack_options.begin(), p.pack_options.end());
  // panel() enters each name in both panels_ and panel_order_, so this search succeeds and
  // std::next is valid.
  auto self = std::find(panel_order_.begin(), panel_order_.end(), frame);
  for (auto later = std::next(self); later != panel_order_.end(); ++later) {
    const Panel& q = panels_.at(*later);
    // With A, B and C built in one parent and A and C showing, B goes in before C; with C hidden,
    // B goes last. Panels of other parents are skipped because -before would pack the frame into
    // their parent.
    if (q.parent == p.parent && host_.call({"winfo", "manager", q.path}) == "pack") {
      words.insert(words.end(), {"-before", q.path});
      break;
    }
  }
  host_.call(words);
}

CanvasSize TkView::canvas_size() {
  const std::string& c = path(ui::canvas);
  // Tk reports 1 by 1 until the canvas has been laid out.
  return CanvasSize{to_int(host_.call({"winfo", "width", c})), to_int(host_.call({"winfo", "height", c}))};
}

void TkView::canvas_scroll_offset(double& x, double& y) {
  const std::string& c = path(ui::canvas);
  // Maps the window's left edge to canvas coordinates: scrolled 120 pixels right, it gives 120.
  x = std::stod(host_.call({c, "canvasx", "0"}));
  y = std::stod(host_.call({c, "canvasy", "0"}));
}

void TkView::canvas_show_image(const raster::RgbImage& scaled, int ox, int oy, int sw, int sh) {
  const std::string& c = path(ui::canvas);
  host_.call({c, "delete", "all"});
  if (!photo_made_) {
    host_.call({"image", "create", "photo", kPhoto});
    photo_made_ = true;
  }
  host_.show_rgb(kPhoto, scaled);
  // The nw anchor makes ox and oy the image's top left corner; Tk would otherwise centre it there.
  host_.call({c, "create", "image", std::to_string(ox), std::to_string(oy), "-anchor", "nw", "-image", kPhoto});
  // The region is one word holding four numbers: 800 and 600 give "0 0 800 600".
  host_.call({c, "configure", "-scrollregion",
              "0 0 " + std::to_string(sw) + " " + std::to_string(sh)});
}

void TkView::canvas_draw(const std::vector<CanvasItem>& items) {
  const std::string& c = path(ui::canvas);
  for (const CanvasItem& it : items) {
    std::vector<std::string> words = {c, "create"};
    switch (it.kind) {
      case CanvasItem::Kind::Rectangle: words.push_back("rectangle"); break;
      case CanvasItem::Kind::Polygon: words.push_back("polygon"); break;
      case CanvasItem::Kind::Line: words.push_back("line"); break;
    }
    // Coordinates follow the item type and come before the options, as Tk's create command
    // expects.
    for (double v : it.coords) words.push_back(number_text(v));
    if (it.kind == CanvasItem::Kind::Line) {
      // A line has one colour, its -fill; the item's outline names it.
      words.insert(words.end(), {"-fill", it.outline.empty() ? it.fill : it.outline});
    } else {
      // An empty colour leaves that part of the shape transparent.
      words.insert(words.end(), {"-outline", it.outline, "-fill", it.fill});
    }
    words.insert(words.end(), {"-width", std::to_string(it.width)});
    if (!it.dash.empty()) {
      std::string dash;
      // Joins the lengths with single spaces, so 4 and 2 become "4 2".
      for (int d : it.dash) dash += (dash.empty() ? "" : " ") + std::to_string(d);
      words.insert(words.end(), {"-dash", dash});
    }
    if (!it.tag.empty()) words.insert(words.end(), {"-tags", it.tag});
    host_.call(words);
  }
}

void TkView::focus(const std::string& widget) { host_.call({"focus", path(widget)}); }

// The page image carries no tag, so removing the overlays drawn under one leaves it in place.
void TkView::canvas_delete_tag(const std::string& tag) { host_.call({path(ui::canvas), "delete", tag}); }

void TkView::canvas_clear() {
  host_.call({path(ui::canvas), "delete", "all"});
  if (photo_made_) {
    host_.call({"image", "delete", kPhoto});
    // Makes the next canvas_show_image create the photo again before filling it.
    photo_made_ = false;
  }
}

}  // namespace velmora::tk
