// The page canvas: zoom, fitting, drawing the page and its overlay, readouts.
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"
#include "velmora/model/view_math.h"

namespace velmora {

std::array<int, 2> Orinaka::to_img(double ex, double ey) {
  // Event positions are relative to the window, so the scroll offset is added first. The origin
  // and zoom are those the last blit left in canvas.
  double sx = 0, sy = 0;
  view_.canvas_scroll_offset(sx, sy);
  return canvas_to_image(ex + sx, ey + sy, canvas.zoom, canvas.ox, canvas.oy);
}

// The result is in canvas coordinates, with no scroll offset taken off.
std::array<double, 2> Orinaka::to_cv(double ix, double iy) const { return image_to_canvas(ix, iy, canvas.zoom, canvas.ox, canvas.oy); }

void Orinaka::fit_zoom() {
  if (images.committed.empty()) return;
  CanvasSize cs = view_.canvas_size();
  canvas.zoom = fit_scale(cs.width, cs.height, images.committed.width(), images.committed.height());
}

void Orinaka::set_zoom(std::optional<double> z) {
  // Remembered so that a later _do_fit leaves a zoom the user chose alone and refits otherwise.
  canvas._want_fit = !z.has_value();
  if (z)
    canvas.zoom = *z;
  else
    fit_zoom();
  render_preview();
}

void Orinaka::schedule_fit() {
  // Dropping the pending job makes a burst of calls end in one fit, FIT_DELAY_MS after the last of
  // them.
  if (canvas._fit_job) scheduler_.cancel(canvas._fit_job);
  canvas._fit_job = scheduler_.after(FIT_DELAY_MS, [this] { _do_fit(); });
}

void Orinaka::_do_fit() {
  // The job has run, so its id goes back to 0, which schedule_fit reads as nothing pending.
  canvas._fit_job = 0;
  if (canvas._want_fit) fit_zoom();
  render_preview();
}

void Orinaka::blit(const raster::RgbImage& img) {
  if (img.empty()) return;
  CanvasSize cs = view_.canvas_size();
  Placement p = place_image(img.width(), img.height(), canvas.zoom, cs.width, cs.height);
  if (!canvas._photo) canvas._photo.emplace();
  // Shrinking blends neighbouring pixels, while at 1:1 and above Nearest keeps each source pixel's
  // exact colour.
  resizer_.resize(img, p.dw, p.dh, canvas.zoom < 1.0 ? raster::ResizeFilter::Triangle : raster::ResizeFilter::Nearest,
                  *canvas._photo);
  // to_img, to_cv and draw_overlay work from this origin, so it has to match the image shown.
  canvas.ox = p.ox;
  canvas.oy = p.oy;
  // This deletes every canvas item, so an overlay has to be drawn after blit, not before.
  view_.canvas_show_image(*canvas._photo, canvas.ox, canvas.oy, p.sw, p.sh);
  view_.set_text(ui::lbl_zoom, zoom_readout(canvas.zoom, img.width(), img.height()));
}

void Orinaka::draw_overlay() {
  if (!page.region) return;
  view_.canvas_draw(overlay_items(*page.region, page.bubble._last_text_box, canvas.zoom, canvas.ox, canvas.oy));
}

void Orinaka::on_hover(double ex, double ey) {
  if (images.committed.empty()) return;
  auto [ix, iy] = to_img(ex, ey);
  view_.set_text(ui::lbl_cursor, "x:" + std::to_string(ix) + " y:" + std::to_string(iy));
}

}  // namespace velmora
