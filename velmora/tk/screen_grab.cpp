/*
 * Copies a mapped window's pixels off the X11 root window into an 8-bit RGB image. Tk supplies the
 * window's position and size, Xlib the raw pixels, and the helpers turn each pixel into three
 * bytes by the visual's colour masks. Since the root is read, whatever overlaps the window appears
 * in the picture too.
 */
#include "velmora/tk/screen_grab.h"

#include <tcl.h>
#include <tk.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <stdexcept>

namespace velmora::tk {
namespace {

// The zero test matters: an empty mask has no set bit to stop at, so the loop would never end.
// Mask 0xF800 gives 11.
int shift_of(unsigned long mask) {
  int s = 0;
  while (mask != 0 && (mask & 1UL) == 0) {
    mask >>= 1;
    ++s;
  }
  return s;
}

int width_of(unsigned long mask) {
  mask >>= shift_of(mask);
  int n = 0;
  while (mask & 1UL) {
    mask >>= 1;
    ++n;
  }
  return n;
}

// Scales a channel of any width to 0..255. Wider ones keep their top 8 bits (10 bits: 1023 >> 2 =
// 255); narrower ones are stretched so that full stays full (5 bits: 16 * 255 / 31 = 131, 31 gives
// 255).
uint8_t channel(unsigned long px, unsigned long mask) {
  unsigned long v = (px & mask) >> shift_of(mask);
  int bits = width_of(mask);
  if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
  return static_cast<uint8_t>(bits == 0 ? 0 : v * 255 / ((1UL << bits) - 1));
}

int to_int(const std::string& s) { return std::stoi(s); }

}  // namespace

raster::RgbImage grab_window(TkHost& host, const std::string& path) {
  if (host.call({"tk", "windowingsystem"}) != "x11") throw std::runtime_error("screen grab needs X11");
  // Pending events run first, so that mapping, geometry and drawing already queued are done before
  // they are read.
  host.update();
  if (host.call({"winfo", "ismapped", path}) != "1") throw std::runtime_error("window " + path + " is not mapped");
  int x = to_int(host.call({"winfo", "rootx", path}));
  int y = to_int(host.call({"winfo", "rooty", path}));
  int w = to_int(host.call({"winfo", "width", path}));
  int h = to_int(host.call({"winfo", "height", path}));

  Tk_Window main = Tk_MainWindow(host.interp());
  if (main == nullptr) throw std::runtime_error("no main window");
  Display* dpy = Tk_Display(main);
  int screen = Tk_ScreenNumber(main);
  // Clip to the screen: XGetImage fails on any part outside the root.
  int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
  // Cutting the left edge also shortens the width: x = -10, w = 100 becomes x = 0, w = 90.
  if (x < 0) { w += x; x = 0; }
  if (y < 0) { h += y; y = 0; }
  if (x + w > sw) w = sw - x;
  if (y + h > sh) h = sh - y;
  if (w <= 0 || h <= 0) throw std::runtime_error("window " + path + " is off the screen");

  XImage* raw = XGetImage(dpy, RootWindow(dpy, screen), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                          AllPlanes, ZPixmap);
  if (raw == nullptr) throw std::runtime_error("XGetImage failed");
  // Frees the pixel data along with the XImage, also when building the output throws.
  auto destroy = [](XImage* i) { i->f.destroy_image(i); };
  std::unique_ptr<XImage, decltype(destroy)> img(raw, destroy);
  Visual* vis = DefaultVisual(dpy, screen);
  raster::RgbImage out(w, h);
  for (int row = 0; row < h; ++row) {
    uint8_t* d = out.row(row);
    for (int col = 0; col < w; ++col, d += 3) {
      unsigned long px = XGetPixel(img.get(), col, row);
      d[0] = channel(px, vis->red_mask);
      d[1] = channel(px, vis->green_mask);
      d[2] = channel(px, vis->blue_mask);
    }
  }
  return out;
}

}  // namespace velmora::tk
