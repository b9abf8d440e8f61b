// Wheel and touchpad scrolling for Tk list boxes, text boxes and a canvas that
// scrolls a panel of widgets.
//
// List and text boxes count every touchpad event, gathering its pixels into
// whole lines (SCROLL_PX_PER_LINE pixels a line, remainders kept per widget),
// and every wheel event moves at least one line. Tk 8.6 has no touchpad event:
// binding it fails, the failure is ignored and only the wheel is handled. On X11
// the wheel arrives as <Button-4>/<Button-5>; each counts as one notch (delta
// +120 or -120).
//
// Independent of the editor: it only needs a Tcl interpreter with Tk loaded.
// Its state lives with the interpreter and goes when the interpreter goes.
#pragma once

#include <string>
#include <utility>

struct Tcl_Interp;

namespace smooth_scroll {

inline constexpr int SCROLL_PX_PER_LINE = 10;

// Binds the wheel (and, where Tk knows it, the touchpad) for the classes
// Listbox and Text, replacing Tk's own class bindings. Call once, after the
// root window exists and before the widgets are built.
void install(Tcl_Interp* interp, const std::string& root = ".");

// `cv` is a canvas that scrolls the frame `inner` vertically. While the
// pointer is inside `region` (default: `cv` itself), wheel and touchpad events
// anywhere scroll the canvas, one scroll unit per notch. A list or text box
// inside that can scroll takes the event first and stops it.
void attach_canvas_scroll(Tcl_Interp* interp, const std::string& cv, const std::string& inner,
                          const std::string& region = "");

// (horizontal, vertical) movement of a touchpad event whose %D is `delta`,
// positive towards the top or the left; (0, 0) on any failure (always on Tk 8.6).
std::pair<int, int> precise_deltas(Tcl_Interp* interp, const std::string& widget, const std::string& delta);

// Whether `widget` can scroll along `axis` ('x' or 'y'): false when everything
// is already visible or the widget has no such view.
bool _can_scroll(Tcl_Interp* interp, const std::string& widget, char axis);

// Lines to scroll for one wheel event of `delta` (not 0): −round(delta ÷ 40),
// halves to even, when |delta| ≥ 40, else one line against the delta's sign.
int _wheel_lines(double delta);

}  // namespace smooth_scroll
