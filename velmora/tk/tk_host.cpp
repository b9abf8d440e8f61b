#include "velmora/tk/tk_host.h"

#include <tcl.h>
#include <tk.h>

#include <chrono>
#include <climits>
#include <string_view>
#include <thread>
#include <utility>

namespace velmora::tk {

struct TkHost::Entry {
  TkHost* host;
  FlowHandler fn;
};

struct TkHost::VarEntry {
  TkHost* host;
  std::string name;
  VarHandler fn;
};

namespace {

// Background errors (a failing binding or `after` script) go to stderr; Tk's
// default would open a dialog and print nothing.
constexpr const char* kBgError =
    "proc ::velmora_bgerror {msg opts} {\n"
    "  puts stderr \"velmora: background error: $msg\"\n"
    "}\n"
    "interp bgerror {} ::velmora_bgerror\n";

// True when `s` holds what Tcl 8.6 writes in its own form only: a character
// outside the Basic Multilingual Plane as two 3-byte surrogates (ED A0..BF ..),
// or NUL as C0 80.
bool has_tcl_only_forms(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]), n = static_cast<unsigned char>(s[i + 1]);
    if ((b == 0xED && n >= 0xA0 && n <= 0xBF) || (b == 0xC0 && n == 0x80)) return true;
  }
  return false;
}

// Text that comes out of Tcl as standard UTF-8. Tcl 8.6 hands back file names
// (glob, the folder chooser's answer) and some edited strings in its internal
// form, where 📂 is a surrogate pair: such a path names no file for C++.
std::string from_tcl(const char* s, int len) {
  std::string_view v(s, static_cast<size_t>(len));
  if (!has_tcl_only_forms(v)) return std::string(v);
  static const Tcl_Encoding utf8 = Tcl_GetEncoding(nullptr, "utf-8");
  Tcl_DString ds;
  Tcl_DStringInit(&ds);
  Tcl_UtfToExternalDString(utf8, s, len, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

std::string from_tcl(Tcl_Obj* obj) {
  int len = 0;
  const char* s = Tcl_GetStringFromObj(obj, &len);
  return from_tcl(s, len);
}

}  // namespace

std::string failure_reason(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "不明なエラー";
  }
}

void TkHost::find_executable(const char* argv0) { Tcl_FindExecutable(argv0); }

TkHost::TkHost() {
  interp_ = Tcl_CreateInterp();
  // Our command line is never Tk's: with `argv` unset Tk parses nothing.
  Tcl_UnsetVar(interp_, "argv", TCL_GLOBAL_ONLY);
  if (Tcl_Init(interp_) != TCL_OK || Tk_Init(interp_) != TCL_OK) {
    std::string msg = Tcl_GetStringResult(interp_);
    Tcl_DeleteInterp(interp_);
    interp_ = nullptr;
    throw TkStartError(msg);
  }
  // With LANG unset or C, Tcl falls back to iso8859-1 and mangles every
  // non-ASCII path that passes through it.
  Tcl_SetSystemEncoding(interp_, "utf-8");
  Tcl_DeleteCommand(interp_, "exit");
  eval(kBgError);
}

TkHost::~TkHost() {
  if (interp_ != nullptr) Tcl_DeleteInterp(interp_);
}

std::string TkHost::eval(const std::string& script) {
  int rc = Tcl_EvalEx(interp_, script.c_str(), static_cast<int>(script.size()), TCL_EVAL_GLOBAL);
  rethrow_parked();
  if (rc != TCL_OK && rc != TCL_RETURN) throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
  return from_tcl(Tcl_GetObjResult(interp_));
}

std::string TkHost::call(const std::vector<std::string>& words) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(words.size());
  for (const auto& w : words) {
    Tcl_Obj* o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
    Tcl_IncrRefCount(o);
    objs.push_back(o);
  }
  int rc = Tcl_EvalObjv(interp_, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objs) Tcl_DecrRefCount(o);
  rethrow_parked();
  if (rc != TCL_OK && rc != TCL_RETURN) throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
  return from_tcl(Tcl_GetObjResult(interp_));
}

std::vector<std::string> TkHost::split_list(const std::string& list) const {
  Tcl_Obj* obj = Tcl_NewStringObj(list.data(), static_cast<int>(list.size()));
  Tcl_IncrRefCount(obj);
  int n = 0;
  Tcl_Obj** items = nullptr;
  std::vector<std::string> out;
  if (Tcl_ListObjGetElements(interp_, obj, &n, &items) != TCL_OK) {
    Tcl_DecrRefCount(obj);
    throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
  }
  for (int i = 0; i < n; ++i) out.push_back(from_tcl(items[i]));
  Tcl_DecrRefCount(obj);
  return out;
}

int TkHost::trampoline(void* cd, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* e = static_cast<Entry*>(cd);
  try {
    Args args;
    args.reserve(objc > 0 ? static_cast<size_t>(objc - 1) : 0);
    for (int i = 1; i < objc; ++i) args.push_back(from_tcl(objv[i]));
    const Flow flow = e->fn(args);
    Tcl_ResetResult(interp);
    return flow == Flow::stop ? TCL_BREAK : TCL_OK;
  } catch (...) {  // never unwind through Tcl's C frames
    if (!e->host->failure_) e->host->failure_ = std::current_exception();
    Tcl_SetObjResult(interp, Tcl_NewStringObj("C++ handler failed", -1));
    return TCL_ERROR;
  }
}

void TkHost::command(const std::string& name, Handler fn) {
  flow_command(name, [fn = std::move(fn)](const Args& args) {
    fn(args);
    return Flow::go_on;
  });
}

void TkHost::flow_command(const std::string& name, FlowHandler fn) {
  handlers_.push_back(std::make_unique<Entry>(Entry{this, std::move(fn)}));
  Tcl_CreateObjCommand(interp_, name.c_str(), &TkHost::trampoline, handlers_.back().get(), nullptr);
}

void TkHost::set_var(const std::string& name, const std::string& value) {
  ++quiet_writes_;
  Tcl_Obj* v = Tcl_NewStringObj(value.data(), static_cast<int>(value.size()));
  Tcl_IncrRefCount(v);
  Tcl_Obj* r = Tcl_SetVar2Ex(interp_, name.c_str(), nullptr, v, TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG);
  Tcl_DecrRefCount(v);
  --quiet_writes_;
  rethrow_parked();
  if (r == nullptr) throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
}

std::string TkHost::get_var(const std::string& name) const {
  Tcl_Obj* v = Tcl_GetVar2Ex(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY);
  if (v == nullptr) return {};
  return from_tcl(v);
}

char* TkHost::var_trace(void* cd, Tcl_Interp* interp, const char* name1, const char* name2, int flags) {
  auto* e = static_cast<VarEntry*>(cd);
  if (flags & TCL_INTERP_DESTROYED) return nullptr;
  if (e->host->quiet_writes_ > 0) return nullptr;
  try {
    Tcl_Obj* v = Tcl_GetVar2Ex(interp, name1, name2, TCL_GLOBAL_ONLY);
    e->fn(v != nullptr ? from_tcl(v) : std::string());
    return nullptr;
  } catch (...) {
    if (!e->host->failure_) e->host->failure_ = std::current_exception();
    return const_cast<char*>("C++ variable handler failed");
  }
}

void TkHost::on_write(const std::string& name, VarHandler fn) {
  var_handlers_.push_back(std::make_unique<VarEntry>(VarEntry{this, name, std::move(fn)}));
  // A trace on an unset variable survives its creation by the first write.
  Tcl_TraceVar2(interp_, name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &TkHost::var_trace,
                var_handlers_.back().get());
}

void TkHost::clear_write_handlers() {
  for (auto& e : var_handlers_)
    Tcl_UntraceVar2(interp_, e->name.c_str(), nullptr, TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &TkHost::var_trace,
                    e.get());
  var_handlers_.clear();
}

void TkHost::show_rgb(const std::string& photo, const raster::RgbImage& img) {
  show_rgb(photo, img.data(), img.width(), img.height());
}

void TkHost::show_rgb(const std::string& photo, const uint8_t* rgb, int width, int height) {
  Tk_PhotoHandle ph = Tk_FindPhoto(interp_, photo.c_str());
  if (ph == nullptr) throw TclError("no photo image named " + photo);
  if (width <= 0 || height <= 0) throw std::invalid_argument("show_rgb: empty image");
  if (width > INT_MAX / 3) throw std::length_error("show_rgb: image too wide");
  int cw = 0, ch = 0;
  Tk_PhotoGetSize(ph, &cw, &ch);
  // A photo never shrinks by itself; SetSize only when the drawn size changes,
  // because it costs a fresh allocation on the X side.
  if (cw != width || ch != height) {
    if (Tk_PhotoSetSize(interp_, ph, width, height) != TCL_OK) throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
  }
  // Alpha offset equal to the red offset means "opaque": no transparency work.
  Tk_PhotoImageBlock block{const_cast<unsigned char*>(rgb), width, height, 3 * width, 3, {0, 1, 2, 0}};
  if (Tk_PhotoPutBlock(interp_, ph, &block, 0, 0, width, height, TK_PHOTO_COMPOSITE_SET) != TCL_OK)
    throw TclError(from_tcl(Tcl_GetObjResult(interp_)));
}

bool TkHost::main_window_alive() const { return Tk_GetNumMainWindows() > 0; }

void TkHost::run() {
  while (main_window_alive()) {
    Tcl_DoOneEvent(TCL_ALL_EVENTS);
    rethrow_parked();
  }
}

void TkHost::update() {
  while (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) != 0) rethrow_parked();
  rethrow_parked();
}

bool TkHost::pump_until(const std::function<bool()>& done, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    rethrow_parked();
  }
  return true;
}

void TkHost::park(std::exception_ptr e) {
  if (!failure_) failure_ = std::move(e);
}

void TkHost::rethrow_parked() {
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

}  // namespace velmora::tk
