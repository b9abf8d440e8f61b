// The editor's View port on Tk.
//
// Widgets are addressed by the names of ui_names.h: the window builder
// registers each name with its Tk path, and a name not registered fails with
// std::out_of_range. Control variables are global Tk variables of the same name
// (ui::VARIABLES, any other name fails the same way); writes made here do not
// echo back to the model.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "velmora/model/ports.h"
#include "velmora/tk/tk_host.h"

namespace velmora::tk {

class TkView : public View {
 public:
  static constexpr const char* kPhoto = "velmora_page";  // the one photo the page canvas shows

  explicit TkView(TkHost& host) : host_(host) {}

  // ---- registry, filled while the window is built ----
  void name(const std::string& name, const std::string& path);
  // A frame that comes and goes by mode: packed into its parent with `pack_options`,
  // keeping its place among the other panels of the same parent.
  void panel(const std::string& name, const std::string& path, std::vector<std::string> pack_options);
  // The Tk path of a widget; throws std::out_of_range naming an unknown widget.
  const std::string& path(const std::string& name) const;
  bool has(const std::string& name) const { return paths_.count(name) != 0; }
  // Every registered name, in name order; the panels in their registration order.
  std::vector<std::string> names() const;
  const std::vector<std::string>& panel_names() const { return panel_order_; }

  // ---- View ----
  void append_log(const std::string& line) override;
  void set_text(const std::string& widget, const std::string& text) override;
  void set_foreground(const std::string& widget, const std::string& color) override;
  void set_background(const std::string& widget, const std::string& color) override;
  void set_enabled(const std::string& widget, bool enabled) override;
  void set_text_content(const std::string& widget, const std::string& text) override;
  std::string text_content(const std::string& widget) override;
  void set_var(const std::string& var, const std::string& value) override;
  void set_list_rows(const std::string& list, const std::vector<std::string>& rows) override;
  void set_list_row_colors(const std::string& list, int row, const std::string& fg,
                           const std::string& bg) override;
  void select_list_row(const std::string& list, int row) override;
  int selected_list_row(const std::string& list) override;
  void set_spin_range(const std::string& widget, double lo, double hi, double step) override;
  void show_panel(const std::string& frame, bool shown) override;
  void focus(const std::string& widget) override;
  CanvasSize canvas_size() override;
  void canvas_scroll_offset(double& x, double& y) override;
  void canvas_show_image(const raster::RgbImage& scaled, int ox, int oy, int sw, int sh) override;
  void canvas_draw(const std::vector<CanvasItem>& items) override;
  void canvas_delete_tag(const std::string& tag) override;
  void canvas_clear() override;

 private:
  struct Panel {
    std::string path, parent;
    std::vector<std::string> pack_options;
  };
  int to_int(const std::string& s) const;
  bool is_combo(const std::string& path) const;

  TkHost& host_;
  std::map<std::string, std::string> paths_;
  std::map<std::string, Panel> panels_;
  std::vector<std::string> panel_order_;  // registration order = stacking order within a parent
  bool photo_made_ = false;
};

// Shortest text that reads back as the same number (canvas coordinates).
std::string number_text(double v);

}  // namespace velmora::tk
