/*
 * Publishes the window's handlers as Tcl commands under ::orinaka, so Tk bindings and widgets can
 * call C++ functions by name. Each command goes through run, which turns a handler's exception
 * into a report. Names are checked on adding, check_complete finds the gaps, and the destructor
 * deletes the commands.
 */
#include "velmora/tk/handler_table.h"

#include <stdexcept>
#include <utility>

#include "velmora/model/ui_names.h"

namespace velmora::tk {
namespace {

constexpr const char* kNamespace = "::orinaka";

}  // namespace

HandlerTable::HandlerTable(TkHost& host, Reporter report) : host_(host), report_(std::move(report)) {
  // Evaluating an empty script creates the namespace, which must exist before commands can be made
  // in it.
  host_.call({"namespace", "eval", kNamespace, ""});
}

HandlerTable::~HandlerTable() {
  for (const auto& [name, entry] : entries_) {
    try {
      // Renaming a Tcl command to an empty name deletes it, which must happen before entries_
      // frees the entry its callback points to.
      host_.call({"rename", command(name), ""});
    } catch (...) {  // already gone with its interpreter's namespace
    }
  }
}

std::string HandlerTable::command(std::string_view name) { return std::string(kNamespace) + "::" + std::string(name); }

void HandlerTable::add_fn(std::string_view name, Fn fn) {
  if (!ui::is_handler(name))
    throw std::logic_error("no handler named " + std::string(name) + " in the window's names");
  if (has(name)) throw std::logic_error("handler " + std::string(name) + " added twice");
  // The command captures the entry's address, which stays fixed on the heap; replace can thus swap
  // fn without registering the command again.
  auto entry = std::make_unique<Entry>(Entry{std::string(name), std::move(fn)});
  Entry* e = entry.get();
  entries_.emplace(e->name, std::move(entry));
  host_.flow_command(command(name), [this, e](const Args& args) { return run(*e, args); });
}

void HandlerTable::replace(std::string_view name, Fn fn) {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw std::logic_error("no handler " + std::string(name) + " to replace");
  it->second->fn = std::move(fn);
}

bool HandlerTable::has(std::string_view name) const { return entries_.find(name) != entries_.end(); }

void HandlerTable::check_complete() const {
  for (std::string_view name : ui::HANDLERS)
    if (!has(name)) throw std::logic_error("handler " + std::string(name) + " is not in the handler table");
}

Flow HandlerTable::run(Entry& e, const Args& args) {
  try {
    return e.fn(args);
  } catch (...) {
    // The reporter's own failure is not caught: it goes on to the host's loop.
    report_(e.name, failure_reason(std::current_exception()));
    // A failed handler does not claim the event.
    return Flow::go_on;
  }
}

}  // namespace velmora::tk
