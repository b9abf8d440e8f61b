/*
 * Hooks wheel and touchpad scrolling into Tk through commands in the ::smooth_scroll namespace. Tk
 * binding scripts pass widget paths and deltas as text; the handlers parse them, turn them into
 * whole units and send the widget an xview or yview scroll command. One State per interpreter,
 * kept as its associated data and handed to the commands as client data, holds the panels and
 * leftover pixels. A class handler that scrolls returns TCL_BREAK, which keeps the event from a
 * panel's bindings on `all`; TCL_OK lets it travel on. Both public setup functions create the
 * commands on demand, so either may run first.
 */
#include "smooth_scroll/smooth_scroll.h"

#include <tcl.h>
#include <tk.h>

#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace smooth_scroll {
namespace {

constexpr const char* kAssocKey = "smooth_scroll";

// One attached canvas. Its index in State::panels is the ID written into the binding scripts, so
// entries must keep their positions.
struct Panel {
  std::string cv, inner, region;
  int remainder = 0;  // vertical touchpad pixels not yet turned into units
};

struct State {
  // After each handled event a remainder lies between -9 and 9, because whole lines are taken out
  // at once.
  std::map<std::string, std::pair<int, int>> remainders;  // widget -> (dx, dy) pixels
  std::vector<std::unique_ptr<Panel>> panels;
  bool commands_made = false;
};

// Tcl calls this when the interpreter is deleted; it is the only place that frees the State.
void delete_state(ClientData cd, Tcl_Interp*) { delete static_cast<State*>(cd); }

// Creates the State on the first call for an interpreter; later calls find the same one under
// kAssocKey.
State& state_of(Tcl_Interp* interp) {
  auto* s = static_cast<State*>(Tcl_GetAssocData(interp, kAssocKey, nullptr));
  if (s == nullptr) {
    s = new State;
    Tcl_SetAssocData(interp, kAssocKey, &delete_state, s);
  }
  return *s;
}

// Evaluates a command given as words; true when it succeeded.
bool run(Tcl_Interp* interp, const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objs;
  for (const auto& w : words) {
    // Each word becomes its own object and is not parsed again, so a path with spaces or brackets
    // stays one argument.
    Tcl_Obj* o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
    // A new object starts with no references; holding one keeps it alive through the evaluation,
    // until the release below.
    Tcl_IncrRefCount(o);
    objs.push_back(o);
  }
  // Runs at global level whatever procedure is active. The result or error text stays in the
  // interpreter, for the caller to read or reset.
  int rc = Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
  return rc == TCL_OK;
}

// The whole text must be a number: "12px" and "" fail. from_chars accepts neither leading blanks
// nor a plus sign, so both are skipped first.
bool to_double(const std::string& s, double& out) {
  const char* b = s.data();
  const char* e = b + s.size();
  while (b < e && *b == ' ') ++b;
  if (b < e && *b == '+') ++b;
  auto r = std::from_chars(b, e, out);
  return r.ec == std::errc() && r.ptr == e;
}

// Goes through double so that fractional text is accepted and cut toward zero: "12.7" gives 12,
// "-12.7" gives -12. Infinity and NaN are refused before the cast.
bool to_int(const std::string& s, int& out) {
  double d = 0;
  if (!to_double(s, d) || !std::isfinite(d)) return false;
  out = static_cast<int>(std::trunc(d));
  return true;
}

std::string arg(Tcl_Obj* const objv[], int i) {
  int len = 0;
  const char* s = Tcl_GetStringFromObj(objv[i], &len);
  return std::string(s, static_cast<size_t>(len));
}

// Overwrites the interpreter's result, so a caller must have finished with any earlier result.
bool is_windows(Tcl_Interp* interp) {
  return run(interp, {"tk", "windowingsystem"}) && std::string(Tcl_GetStringResult(interp)) == "win32";
}

// Positive n moves the view down or right. Failure is ignored and the result is left for the
// caller to reset.
void scroll(Tcl_Interp* interp, const std::string& w, char axis, int n) {
  run(interp, {w, axis == 'x' ? "xview" : "yview", "scroll", std::to_string(n), "units"});
}

// ::smooth_scroll::wheel W D — the list and text box wheel handler.
int on_wheel(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 3) return TCL_OK;
  std::string w = arg(objv, 1);
  double delta = 0;
  // A zero delta must stop here, since _wheel_lines would turn it into one line down.
  if (!to_double(arg(objv, 2), delta) || delta == 0 || !_can_scroll(interp, w, 'y')) {
    Tcl_ResetResult(interp);
    return TCL_OK;  // let the event go on (an attached panel may take it)
  }
  scroll(interp, w, 'y', _wheel_lines(delta));
  Tcl_ResetResult(interp);
  return TCL_BREAK;
}

// Adds `d` pixels to `rem` and scrolls whole lines; true when handled.
bool touch_axis(Tcl_Interp* interp, const std::string& w, char axis, int d, int& rem) {
  // When nothing can move, the stored remainder stays as it was and the event counts as unhandled.
  if (d == 0 || !_can_scroll(interp, w, axis)) return false;
  rem += d;
  int n = rem / SCROLL_PX_PER_LINE;  // truncates toward zero; the remainder keeps its sign
  if (n != 0) {
    // Deltas are positive toward the top or left, units toward the bottom or right, hence the
    // minus. With 7 pixels stored and 18 arriving, rem is 25, n is 2, the view moves -2 units and
    // 5 pixels stay.
    scroll(interp, w, axis, -n);
    rem -= SCROLL_PX_PER_LINE * n;
  }
  // Handled even when no full line was reached, so a panel around the widget does not scroll on
  // the same pixels.
  return true;
}

// ::smooth_scroll::touchpad W D — the list and text box touchpad handler.
int on_touchpad(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc != 3) return TCL_OK;
  auto* st = static_cast<State*>(cd);
  std::string w = arg(objv, 1);
  auto [dx, dy] = precise_deltas(interp, w, arg(objv, 2));
  auto& rem = st->remainders[w];
  bool handled = touch_axis(interp, w, 'y', dy, rem.second);
  // touch_axis stands before the `||` so that the horizontal movement is applied even when the
  // vertical one was handled.
  handled = touch_axis(interp, w, 'x', dx, rem.first) || handled;
  Tcl_ResetResult(interp);
  return handled ? TCL_BREAK : TCL_OK;
}

// Gives null for an ID that is not a number or is outside the panel list; the handlers then do
// nothing.
Panel* panel_of(State* st, Tcl_Obj* obj) {
  int id = -1;
  if (!to_int(Tcl_GetString(obj), id) || id < 0 || id >= static_cast<int>(st->panels.size())) return nullptr;
  return st->panels[static_cast<size_t>(id)].get();
}

// Compares the height the inner frame asks for with the canvas's actual height. Equal heights need
// no scrolling, and a failed query counts as no need.
bool panel_needs_scroll(Tcl_Interp* interp, const Panel& p) {
  int req = 0, h = 0;
  if (!run(interp, {"winfo", "reqheight", p.inner}) || !to_int(Tcl_GetStringResult(interp), req)) return false;
  if (!run(interp, {"winfo", "height", p.cv}) || !to_int(Tcl_GetStringResult(interp), h)) return false;
  return req > h;
}

// ::smooth_scroll::panel_wheel ID D
int on_panel_wheel(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  Panel* p = objc == 3 ? panel_of(static_cast<State*>(cd), objv[1]) : nullptr;
  double delta = 0;
  if (p != nullptr && to_double(arg(objv, 2), delta) && delta != 0 && panel_needs_scroll(interp, *p)) {
    // On Windows a delta of 240 gives -2 units; on other systems the size is ignored and only the
    // sign counts.
    int step = is_windows(interp) ? -static_cast<int>(std::trunc(delta / 120.0)) : (delta > 0 ? -1 : 1);
    // A Windows delta under one notch, such as 60, truncates to 0 and is raised to one unit here.
    if (step == 0) step = delta > 0 ? -1 : 1;
    scroll(interp, p->cv, 'y', step);
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// ::smooth_scroll::panel_touchpad ID D
int on_panel_touchpad(ClientData cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  Panel* p = objc == 3 ? panel_of(static_cast<State*>(cd), objv[1]) : nullptr;
  if (p != nullptr && panel_needs_scroll(interp, *p)) {
    int dy = precise_deltas(interp, p->cv, arg(objv, 2)).second;
    // Same gathering as in touch_axis, but vertical only and with the remainder kept in the panel.
    p->remainder += dy;
    int n = p->remainder / SCROLL_PX_PER_LINE;
    if (n != 0) {
      scroll(interp, p->cv, 'y', -n);
      p->remainder -= SCROLL_PX_PER_LINE * n;
    }
  }
  Tcl_ResetResult(interp);
  return TCL_OK;
}

// The panel's handlers exist on the `all` tag only while the pointer is inside its region.
void bind_panel_all(Tcl_Interp* interp, const std::string& id, bool on) {
  // Binding an empty script removes the binding. Without a leading "+", a script replaces the one
  // before it, so the panel entered last owns these events.
  auto script = [&](const std::string& s) { return on ? s : std::string(); };
  run(interp, {"bind", "all", "<MouseWheel>", script("::smooth_scroll::panel_wheel " + id + " %D")});
  run(interp, {"bind", "all", "<Button-4>", script("::smooth_scroll::panel_wheel " + id + " 120")});
  run(interp, {"bind", "all", "<Button-5>", script("::smooth_scroll::panel_wheel " + id + " -120")});
  run(interp, {"bind", "all", "<TouchpadScroll>", script("::smooth_scroll::panel_touchpad " + id + " %D")});
  Tcl_ResetResult(interp);  // Tk 8.6 has no <TouchpadScroll>: that error is expected
}

// ::smooth_scroll::panel_enter ID
int on_panel_enter(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  // The ID is passed on as text; panel_of checks it when an event arrives.
  if (objc == 2) bind_panel_all(interp, arg(objv, 1), true);
  return TCL_OK;
}

// ::smooth_scroll::panel_leave ID DETAIL — moving into a child of the region
// (NotifyInferior) is no leaving.
int on_panel_leave(ClientData, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  if (objc == 3 && arg(objv, 2) != "NotifyInferior") bind_panel_all(interp, arg(objv, 1), false);
  return TCL_OK;
}

void make_commands(Tcl_Interp* interp, State& st) {
  if (st.commands_made) return;
  run(interp, {"namespace", "eval", "::smooth_scroll", ""});
  // The commands borrow the State and get no delete procedure, because the interpreter's
  // associated data owns it.
  Tcl_CreateObjCommand(interp, "::smooth_scroll::wheel", &on_wheel, &st, nullptr);
  Tcl_CreateObjCommand(interp, "::smooth_scroll::touchpad", &on_touchpad, &st, nullptr);
  Tcl_CreateObjCommand(interp, "::smooth_scroll::panel_wheel", &on_panel_wheel, &st, nullptr);
  Tcl_CreateObjCommand(interp, "::smooth_scroll::panel_touchpad", &on_panel_touchpad, &st, nullptr);
  Tcl_CreateObjCommand(interp, "::smooth_scroll::panel_enter", &on_panel_enter, &st, nullptr);
  Tcl_CreateObjCommand(interp, "::smooth_scroll::panel_leave", &on_panel_leave, &st, nullptr);
  st.commands_made = true;
}

}  // namespace

int _wheel_lines(double delta) {
  // A delta of 120 gives -3 lines; 100 gives 2.5, which rounds to 2 and so -2 lines.
  if (std::fabs(delta) >= 40.0) return -static_cast<int>(std::nearbyint(delta / 40.0));
  return delta > 0 ? -1 : 1;
}

bool _can_scroll(Tcl_Interp* interp, const std::string& widget, char axis) {
  // Without further arguments the view command reports the visible part as two fractions, such as
  // "0.0 0.6".
  if (!run(interp, {widget, axis == 'x' ? "xview" : "yview"})) {
    Tcl_ResetResult(interp);
    return false;
  }
  Tcl_Obj* res = Tcl_GetObjResult(interp);
  // The item pointers read below belong to this list, so a reference is held until both are
  // parsed.
  Tcl_IncrRefCount(res);
  int n = 0;
  Tcl_Obj** items = nullptr;
  double first = 0, last = 1;
  bool ok = Tcl_ListObjGetElements(nullptr, res, &n, &items) == TCL_OK && n == 2 &&
            to_double(Tcl_GetString(items[0]), first) && to_double(Tcl_GetString(items[1]), last);
  Tcl_DecrRefCount(res);
  Tcl_ResetResult(interp);
  if (!ok) return false;
  return !(first <= 0.0 && last >= 1.0);
}

std::pair<int, int> precise_deltas(Tcl_Interp* interp, const std::string& widget, const std::string& delta) {
  (void)widget;
  int d = 0;
  if (!to_int(delta, d)) return {0, 0};
  // The packed delta is split by Tk's own procedure; where that does not exist the call fails and
  // the movement is zero.
  if (!run(interp, {"tk::PreciseScrollDeltas", std::to_string(d)})) {
    Tcl_ResetResult(interp);
    return {0, 0};
  }
  Tcl_Obj* res = Tcl_GetObjResult(interp);
  Tcl_IncrRefCount(res);
  int n = 0, dx = 0, dy = 0;
  Tcl_Obj** items = nullptr;
  bool ok = Tcl_ListObjGetElements(nullptr, res, &n, &items) == TCL_OK && n == 2 &&
            to_int(Tcl_GetString(items[0]), dx) && to_int(Tcl_GetString(items[1]), dy);
  Tcl_DecrRefCount(res);
  Tcl_ResetResult(interp);
  return ok ? std::pair<int, int>{dx, dy} : std::pair<int, int>{0, 0};
}

void install(Tcl_Interp* interp, const std::string& root) {
  (void)root;  // class bindings serve every widget of the application
  State& st = state_of(interp);
  make_commands(interp, st);
  for (const char* cls : {"Listbox", "Text"}) {
    run(interp, {"bind", cls, "<MouseWheel>", "::smooth_scroll::wheel %W %D"});
    // X11 reports each wheel notch as a button press.
    run(interp, {"bind", cls, "<Button-4>", "::smooth_scroll::wheel %W 120"});
    run(interp, {"bind", cls, "<Button-5>", "::smooth_scroll::wheel %W -120"});
    run(interp, {"bind", cls, "<TouchpadScroll>", "::smooth_scroll::touchpad %W %D"});
  }
  Tcl_ResetResult(interp);  // Tk 8.6 rejects <TouchpadScroll>; the wheel bindings stand
}

void attach_canvas_scroll(Tcl_Interp* interp, const std::string& cv, const std::string& inner,
                          const std::string& region) {
  State& st = state_of(interp);
  make_commands(interp, st);
  // An empty region means the canvas itself. The panel is stored first, so its ID is the new size
  // minus one.
  st.panels.push_back(std::make_unique<Panel>(Panel{cv, inner, region.empty() ? cv : region, 0}));
  std::string id = std::to_string(st.panels.size() - 1);
  const std::string& r = st.panels.back()->region;
  // The "+" appends to the region's existing bindings instead of replacing them.
  run(interp, {"bind", r, "<Enter>", "+::smooth_scroll::panel_enter " + id});
  run(interp, {"bind", r, "<Leave>", "+::smooth_scroll::panel_leave " + id + " %d"});
  Tcl_ResetResult(interp);
}

}  // namespace smooth_scroll
