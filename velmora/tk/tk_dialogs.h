// Modal dialogs on Tk: tk_messageBox, tk_chooseDirectory and tk_chooseColor,
// each owned by the main window.
#pragma once

#include <string>
#include <vector>

#include "velmora/model/ports.h"
#include "velmora/tk/tk_host.h"

namespace velmora::tk {

class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(TkHost& host, std::string parent = ".") : host_(host), parent_(std::move(parent)) {}

  Answer ask_yes_no_cancel(const std::string& title, const std::string& message) override;
  bool ask_ok_cancel(const std::string& title, const std::string& message) override;
  void show_warning(const std::string& title, const std::string& message) override;
  void show_error(const std::string& title, const std::string& message) override;
  // The folder chosen, or nullopt on cancel; starts in `initial_dir` when it exists.
  std::optional<std::string> choose_folder(const std::string& title, const std::string& initial_dir) override;
  std::optional<raster::Rgb> choose_color(const std::string& title, raster::Rgb initial) override;

  // True while one of these dialogs waits for its answer. Tk keeps handling
  // events meanwhile (the window manager's close request among them), so the
  // editor can tell that it is in the middle of a question.
  bool waiting() const { return waiting_ > 0; }

 private:
  std::string call(const std::vector<std::string>& words);
  std::string message_box(const std::string& type, const std::string& icon, const std::string& title,
                          const std::string& message);
  TkHost& host_;
  std::string parent_;
  int waiting_ = 0;
};

// Parses what `winfo rgb` answers ("r g b", 16 bits a channel) into 8-bit RGB.
std::optional<raster::Rgb> parse_winfo_rgb(const std::string& text);

}  // namespace velmora::tk
