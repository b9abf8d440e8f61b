// The Tk host: one Tcl interpreter with Tk loaded, owned by C++.
//
// All state lives in C++; Tk shows it and forwards events to C++ commands.
// The host makes the interpreter safe to embed: UTF-8 as the system encoding,
// Tcl's `exit` removed (the program ends by destroying ".", so C++ destructors
// run), background errors printed to stderr instead of Tk's dialog, and no C++
// exception ever unwinding through Tcl's C frames: a failing command parks its
// exception, returns TCL_ERROR, and the exception is rethrown by `eval`/`call`
// or by the event loop.
//
// Tcl's headers stay out of this one so that code using the host (main, the
// tests of other folders) needs no Tk include path.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/image.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace velmora::tk {

// Tk could not start (no display, no Tk library scripts); the message is Tk's.
class TkStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A Tcl script failed; the message is the Tcl error text.
class TclError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a C++ command tells Tk about the rest of its event. `stop` makes the
// command return TCL_BREAK: in a binding, Tk then skips the bindings of the
// event's remaining bind tags (the class, the toplevel, `all`).
enum class Flow { go_on, stop };

class TkHost {
 public:
  using Args = std::vector<std::string>;                // the words after the command name
  using Handler = std::function<void(const Args& args)>;
  using FlowHandler = std::function<Flow(const Args& args)>;
  using VarHandler = std::function<void(const std::string& value)>;

  // Creates the interpreter and loads Tk. Call `find_executable` first (main
  // does it with argv[0]). Throws TkStartError when Tk cannot start.
  TkHost();
  ~TkHost();
  TkHost(const TkHost&) = delete;
  TkHost& operator=(const TkHost&) = delete;

  // Tcl_FindExecutable: sets up Tcl's encodings. Must run before any interpreter exists.
  static void find_executable(const char* argv0);

  Tcl_Interp* interp() const { return interp_; }

  // Evaluates a script at global level and returns its result. Throws the
  // parked exception of a failing C++ command, else TclError.
  std::string eval(const std::string& script);
  // Evaluates one command given as words, without any quoting concerns
  // (texts with braces, quotes, emoji pass through unchanged).
  std::string call(const std::vector<std::string>& words);

  // The elements of a Tcl list (what `font families` or `curselection` answer).
  std::vector<std::string> split_list(const std::string& list) const;

  // Registers a C++ function as the Tcl command `name`. Its result is empty.
  void command(const std::string& name, Handler fn);
  // The same for a function that may stop the handling of its event.
  void flow_command(const std::string& name, FlowHandler fn);

  // Tk variables (global). `set_var` does not call the write handlers of `on_write`.
  void set_var(const std::string& name, const std::string& value);
  std::string get_var(const std::string& name) const;  // empty when unset
  // Calls `fn` with the new value after every write of the variable from Tcl
  // (a click on a check box, typing into a spin box, `set` in a script).
  void on_write(const std::string& name, VarHandler fn);
  // Removes every handler added by `on_write` (before what they call goes away).
  void clear_write_handlers();

  // Pushes packed RGB into the photo image `photo` (which must exist), sizing
  // the photo to exactly the image first when it differs.
  void show_rgb(const std::string& photo, const raster::RgbImage& img);
  void show_rgb(const std::string& photo, const uint8_t* rgb, int width, int height);

  // Runs the event loop until the main window is destroyed. Rethrows the first
  // exception a C++ command or timer parked.
  void run();
  // Processes pending events without waiting (`update`); for start-up and tests.
  void update();
  // Processes events for `ms` milliseconds or until `done` answers true.
  bool pump_until(const std::function<bool()>& done, int ms);
  // True while the main window "." exists.
  bool main_window_alive() const;

  // For code called from Tcl's C callbacks (timers): park an exception to be
  // rethrown by the loop, and rethrow a parked one now.
  void park(std::exception_ptr e);
  void rethrow_parked();

 private:
  struct Entry;
  struct VarEntry;
  static int trampoline(void* cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static char* var_trace(void* cd, Tcl_Interp* interp, const char* name1, const char* name2, int flags);

  Tcl_Interp* interp_ = nullptr;
  std::vector<std::unique_ptr<Entry>> handlers_;
  std::vector<std::unique_ptr<VarEntry>> var_handlers_;
  std::exception_ptr failure_;
  int quiet_writes_ = 0;  // >0 while set_var writes, so traces stay silent
};

// The reason of a failure, for the log: what() of a std::exception, otherwise
// a fixed text.
std::string failure_reason(const std::exception_ptr& e);

}  // namespace velmora::tk
