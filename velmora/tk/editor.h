// The editor on Tk: the main window's widgets, the model behind them, and the
// wiring between the two.
//
// Making a TkEditor builds the whole window, creates the model `Orinaka` on the
// three Tk ports, mirrors every control variable into the model (variable write
// traces call Orinaka::set_control), and binds the controls, the canvas, the keys
// and the close request to the model's handlers. `start()` then finds the font
// and opens the start folder. The host's loop runs until the close handler
// destroys the window.
#pragma once

#include <memory>
#include <string>

#include "velmora/model/command_line.h"
#include "velmora/model/orinaka.h"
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

 private:
  void make_handlers();
  void bind_canvas_and_keys();
  void mirror_controls();

  TkHost& host_;
  TkView view_;
  TkDialogs dialogs_;
  TkScheduler scheduler_;
  std::unique_ptr<Orinaka> model_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace velmora::tk
