// The window's handlers: one table from each handler name (ui_names.h) to the
// C++ function behind it, each reachable from Tk as the command
// ::orinaka::<name>.
//
// The table is the boundary between Tk's events and the model. A function
// called from a binding may answer Flow::stop to keep the bindings of the
// event's later bind tags from running (a control's -command always goes on:
// Tk's button code would take the stop for an error).
// Whatever a function throws stops at the boundary: its reason goes to the
// table's reporter (the editor writes it to the operation log) and the command
// returns normally, so the event loop, the window and every unsaved page live
// on. Only a failure of the reporter itself reaches the host's loop.
//
// Names are checked both ways: the table takes only the names of ui::HANDLERS,
// and `check_complete` (run at start-up) fails on the first one it lacks.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "velmora/tk/tk_host.h"

namespace velmora::tk {

class HandlerTable {
 public:
  using Args = TkHost::Args;
  using Fn = std::function<Flow(const Args& args)>;
  // Told the handler's name and the reason of its failure.
  using Reporter = std::function<void(const std::string& handler, const std::string& reason)>;

  // Creates the Tcl namespace ::orinaka in `host` when it is missing.
  HandlerTable(TkHost& host, Reporter report);
  // Deletes the commands: nothing in Tcl may call into the table once it is gone.
  ~HandlerTable();
  HandlerTable(const HandlerTable&) = delete;
  HandlerTable& operator=(const HandlerTable&) = delete;

  // Adds the handler `name` and its command. `fn` takes the command's words and
  // returns a Flow or nothing (nothing: the event goes on). Throws
  // std::logic_error for a name not in ui::HANDLERS, or one added twice.
  template <class F>
  void add(std::string_view name, F fn) {
    if constexpr (std::is_same_v<std::invoke_result_t<F&, const Args&>, Flow>) {
      add_fn(name, Fn(std::move(fn)));
    } else {
      add_fn(name, Fn([fn = std::move(fn)](const Args& args) mutable {
               fn(args);
               return Flow::go_on;
             }));
    }
  }
  // Gives an added handler another function, keeping its command (tests
  // provoke failures with it). Throws std::logic_error for a name not added.
  void replace(std::string_view name, Fn fn);

  bool has(std::string_view name) const;
  // The Tcl command of the handler `name`: "::orinaka::<name>".
  static std::string command(std::string_view name);
  // Throws std::logic_error naming the first name of ui::HANDLERS not added.
  void check_complete() const;

 private:
  struct Entry {
    std::string name;
    Fn fn;
  };
  void add_fn(std::string_view name, Fn fn);
  Flow run(Entry& e, const Args& args);

  TkHost& host_;
  Reporter report_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
};

}  // namespace velmora::tk
