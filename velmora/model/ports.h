// The three narrow ports through which the editor's model reaches the screen.
// velmora/tk implements them on Tk; tests use recording fakes.
//
// Widgets and Tk variables are addressed by the names the window gives them
// ("lbl_page", "lst_pages", "txt_issues", "btn_save", "var_only_flagged", ...).
// Control values live in the model as what the user typed; the Tk side mirrors
// them and reports every change the user makes back to the model.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "raster/image.h"

namespace velmora {

struct CanvasSize {
  int width = 1, height = 1;
};

// One overlay item on the page canvas, in canvas coordinates.
struct CanvasItem {
  enum class Kind { Rectangle, Polygon, Line };
  Kind kind = Kind::Rectangle;
  std::vector<double> coords;  // x0 y0 x1 y1 for a rectangle; x y pairs otherwise
  std::string outline;         // "#rrggbb" or empty for none
  std::string fill;            // "#rrggbb" or empty for none
  int width = 1;               // line width in pixels
  std::vector<int> dash;       // empty: solid
  std::string tag;             // optional canvas tag ("rubber" for drag feedback)
};

class View {
 public:
  virtual ~View() = default;

  // Operation log: appends `line` and a line end, then scrolls to the end.
  virtual void append_log(const std::string& line) = 0;

  // -text of a label, button or check box.
  virtual void set_text(const std::string& widget, const std::string& text) = 0;
  // Colours as "#rrggbb".
  virtual void set_foreground(const std::string& widget, const std::string& color) = 0;
  virtual void set_background(const std::string& widget, const std::string& color) = 0;
  // Normal or disabled state of a button, check box, spin box or list.
  virtual void set_enabled(const std::string& widget, bool enabled) = 0;

  // Whole content of a text box; read-only boxes are unlocked for the write only.
  virtual void set_text_content(const std::string& widget, const std::string& text) = 0;
  virtual std::string text_content(const std::string& widget) = 0;

  // A Tk variable bound to a control: "1"/"0" for ticks, the raw text otherwise.
  virtual void set_var(const std::string& var, const std::string& value) = 0;

  // List boxes: rows replace all rows; select -1 clears the selection,
  // otherwise selects that row only and scrolls it into view. The same calls
  // serve the read-only combo box (cmb_font): its rows are its entries, and
  // selecting a row shows that entry.
  virtual void set_list_rows(const std::string& list, const std::vector<std::string>& rows) = 0;
  virtual void set_list_row_colors(const std::string& list, int row, const std::string& fg,
                                   const std::string& bg) = 0;
  virtual void select_list_row(const std::string& list, int row) = 0;
  virtual int selected_list_row(const std::string& list) = 0;  // -1 when none

  // Range and step of a spin box (the shape-adjustment field follows the shape).
  // The value is left as it is. Fakes that do not care may keep this no-op.
  virtual void set_spin_range(const std::string& widget, double lo, double hi, double step) {
    (void)widget, (void)lo, (void)hi, (void)step;
  }

  // Frames that come and go by mode.
  virtual void show_panel(const std::string& frame, bool shown) = 0;

  // Gives the widget the keyboard focus.
  virtual void focus(const std::string& widget) = 0;

  // Page canvas.
  virtual CanvasSize canvas_size() = 0;                 // present size; may be below 1 before mapping
  virtual void canvas_scroll_offset(double& x, double& y) = 0;  // canvas coordinates of window (0, 0)
  // Deletes every canvas item, shows `scaled` (already scaled) with its
  // top-left corner at (ox, oy) and sets the scroll region to (0, 0, sw, sh).
  virtual void canvas_show_image(const raster::RgbImage& scaled, int ox, int oy, int sw, int sh) = 0;
  virtual void canvas_draw(const std::vector<CanvasItem>& items) = 0;
  virtual void canvas_delete_tag(const std::string& tag) = 0;
  // Deletes every canvas item and drops the photo image.
  virtual void canvas_clear() = 0;
};

enum class Answer { Yes, No, Cancel };

// Modal dialogs. Every message box, the folder chooser and the colour chooser go through here.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual Answer ask_yes_no_cancel(const std::string& title, const std::string& message) = 0;
  virtual bool ask_ok_cancel(const std::string& title, const std::string& message) = 0;
  virtual void show_warning(const std::string& title, const std::string& message) = 0;
  virtual void show_error(const std::string& title, const std::string& message) = 0;
  // Null when the user cancels.
  virtual std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_dir) = 0;
  virtual std::optional<raster::Rgb> choose_color(const std::string& title, raster::Rgb initial) = 0;
};

// Timers of the event loop.
class Scheduler {
 public:
  using JobId = uint64_t;  // 0 is never a valid job
  virtual ~Scheduler() = default;
  virtual JobId after(int ms, std::function<void()> fn) = 0;
  virtual void cancel(JobId job) = 0;  // a job that already ran or was cancelled is ignored
};

}  // namespace velmora
