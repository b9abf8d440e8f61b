/*
 * Asks the user through Tk's modal dialogs and turns the string answers into C++ values. Each
 * dialog passes through one function that counts it as waiting until the answer arrives, and an
 * empty answer from a chooser becomes nullopt.
 */
#include "velmora/tk/tk_dialogs.h"

#include <charconv>
#include <filesystem>
#include <sstream>
#include <vector>

namespace velmora::tk {

std::string TkDialogs::call(const std::vector<std::string>& words) {
  // Counts down in the destructor because host_.call can throw, which would otherwise leave
  // waiting() true for good. A counter, not a flag, keeps it true when a dialog opened from an
  // event during another one closes first.
  struct Waiting {
    int& n;
    explicit Waiting(int& c) : n(c) { ++n; }
    ~Waiting() { --n; }
  } waiting(waiting_);
  return host_.call(words);
}

std::string TkDialogs::message_box(const std::string& type, const std::string& icon, const std::string& title,
                                   const std::string& message) {
  return call({"tk_messageBox", "-parent", parent_, "-type", type, "-icon", icon, "-title", title,
                     "-message", message});
}

Answer TkDialogs::ask_yes_no_cancel(const std::string& title, const std::string& message) {
  std::string a = message_box("yesnocancel", "question", title, message);
  if (a == "yes") return Answer::Yes;
  if (a == "no") return Answer::No;
  // Any answer other than yes or no counts as Cancel.
  return Answer::Cancel;
}

bool TkDialogs::ask_ok_cancel(const std::string& title, const std::string& message) {
  return message_box("okcancel", "question", title, message) == "ok";
}

void TkDialogs::show_warning(const std::string& title, const std::string& message) {
  message_box("ok", "warning", title, message);
}

void TkDialogs::show_error(const std::string& title, const std::string& message) {
  message_box("ok", "error", title, message);
}

std::optional<std::string> TkDialogs::choose_folder(const std::string& title, const std::string& initial_dir) {
  std::vector<std::string> words = {"tk_chooseDirectory", "-parent", parent_, "-title", title, "-mustexist", "1"};
  std::error_code ec;
  // The error_code overload reports an unreadable path as false instead of throwing; the option is
  // then left out and Tk picks the starting folder.
  if (!initial_dir.empty() && std::filesystem::is_directory(initial_dir, ec)) {
    // Absolute, so that Tcl never reads a leading "~" as someone's home folder.
    std::filesystem::path dir = std::filesystem::absolute(initial_dir, ec);
    words.push_back("-initialdir");
    words.push_back(ec ? initial_dir : dir.string());
  }
  std::string chosen = call(words);
  if (chosen.empty()) return std::nullopt;
  return chosen;
}

// Each of the first three words must be a whole decimal number in 0..65535, so "12x" or a missing
// channel gives nullopt.
std::optional<raster::Rgb> parse_winfo_rgb(const std::string& text) {
  std::istringstream in(text);
  long v[3];
  for (long& c : v) {
    std::string word;
    if (!(in >> word)) return std::nullopt;
    auto r = std::from_chars(word.data(), word.data() + word.size(), c);
    if (r.ec != std::errc() || r.ptr != word.data() + word.size() || c < 0 || c > 65535) return std::nullopt;
  }
  // Rounds to the nearest 8-bit value, as 65535 / 255 = 257: 65535 gives 255 and 32896 gives 128.
  auto to8 = [](long c) { return static_cast<uint8_t>((c + 128) / 257); };
  return raster::Rgb{to8(v[0]), to8(v[1]), to8(v[2])};
}

std::optional<raster::Rgb> TkDialogs::choose_color(const std::string& title, raster::Rgb initial) {
  // Room for "#", six digits and the closing NUL.
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%02x%02x%02x", initial.r, initial.g, initial.b);
  std::string chosen =
      call({"tk_chooseColor", "-parent", parent_, "-title", title, "-initialcolor", hex});
  // Cancelling must return here, since an empty string is no colour name for winfo rgb.
  if (chosen.empty()) return std::nullopt;
  // Whatever form the platform answers in, Tk itself turns it into channels.
  return parse_winfo_rgb(host_.call({"winfo", "rgb", parent_, chosen}));
}

}  // namespace velmora::tk
