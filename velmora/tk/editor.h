// The editor on Tk: the main window's widgets, the model behind them, and the
// wiring between the two.
//
// Making a TkEditor builds the whole window, creates the model `Orinaka` on the
// three Tk ports, mirrors every control variable into the model (variable write
// traces call Orinaka::set_control), and binds the controls, the canvas, the keys
// and the close request to the model's handlers. `start()` then finds the font
// and opens the start folder. The host's loop runs until the close handler
// destroys the window.
//
// Handlers live in one table (handler_table.h), filled in make_handlers and
// checked against ui::HANDLERS before the window is built. A handler or model
// timer that throws is logged as "⚠️ " and its reason, and the window goes on.
// The commands and their arguments:
//   on_double X Y, on_press X Y OPT (OPT 1 with Option/Alt held), on_motion X Y,
//   on_release X Y (canvas window coordinates); nudge DX DY RESIZE CLASS and
//   nudge_text DX DY RESIZE CLASS (arrow keys on the window, CLASS the Tk class
//   of the focus widget); _on_undo_key FOCUS, _on_redo_key FOCUS (the path of
//   the focus widget); on_pick_font INDEX; the others take no argument.
#pragma once

#include <memory>
#include <string>

#include "velmora/model/command_line.h"
#include "velmora/model/orinaka.h"
#include "velmora/tk/handler_table.h"
#include "velmora/tk/main_window.h"
#include "velmora/tk/tk_dialogs.h"
#include "velmora/tk/tk_host.h"
#include "velmora/tk/tk_scheduler.h"
#include "velmora/tk/tk_view.h"

namespace velmora::tk {

class TkEditor {
 public:
  // `settings_file`: where the last folder is remembered (tests pass a temporary one).
  TkEditor(TkHost& host, CommandLine options, std::string settings_file);
  ~TkEditor();
  TkEditor(const TkEditor&) = delete;
  TkEditor& operator=(const TkEditor&) = delete;

  // The start-up steps that need the window: default font, then the start folder.
  void start();

  Orinaka& model() { return *model_; }
  TkView& view() { return view_; }
  TkDialogs& dialogs() { return dialogs_; }
  TkScheduler& scheduler() { return scheduler_; }
  MainWindow& window() { return *window_; }
  HandlerTable& handlers() { return handlers_; }

 private:
  void make_handlers();
  // A handler or a timer failed: "⚠️ " and the reason go to the operation log.
  void report_failure(const std::string& where, const std::string& reason);
  void bind_canvas_and_keys();
  void mirror_controls();

  TkHost& host_;
  TkView view_;
  TkDialogs dialogs_;
  TkScheduler scheduler_;
  std::unique_ptr<Orinaka> model_;
  HandlerTable handlers_;  // after the model: its commands go before the model does
  std::unique_ptr<MainWindow> window_;
};

}  // namespace velmora::tk
