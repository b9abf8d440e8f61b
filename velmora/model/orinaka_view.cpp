// The page canvas: zoom, fitting, drawing the page and its overlay, readouts.
#include "velmora/model/orinaka.h"
#include "velmora/model/view_math.h"

namespace velmora {

std::array<int, 2> Orinaka::to_img(double ex, double ey) {
  double sx = 0, sy = 0;
  view_.canvas_scroll_offset(sx, sy);
  return canvas_to_image(ex + sx, ey + sy, zoom, ox, oy);
}

std::array<double, 2> Orinaka::to_cv(double ix, double iy) const { return image_to_canvas(ix, iy, zoom, ox, oy); }

void Orinaka::fit_zoom() {
  if (!committed) return;
  CanvasSize cs = view_.canvas_size();
  zoom = fit_scale(cs.width, cs.height, committed->width(), committed->height());
}

void Orinaka::set_zoom(std::optional<double> z) {
  _want_fit = !z.has_value();
  if (z)
    zoom = *z;
  else
    fit_zoom();
  render_preview();
}

void Orinaka::schedule_fit() {
  if (_fit_job) scheduler_.cancel(_fit_job);
  _fit_job = scheduler_.after(FIT_DELAY_MS, [this] { _do_fit(); });
}

void Orinaka::_do_fit() {
  _fit_job = 0;
  if (_want_fit) fit_zoom();
  render_preview();
}

void Orinaka::blit(const raster::RgbImage& img) {
  if (img.empty()) return;
  CanvasSize cs = view_.canvas_size();
  Placement p = place_image(img.width(), img.height(), zoom, cs.width, cs.height);
  if (!_photo) _photo.emplace();
  resizer_.resize(img, p.dw, p.dh, zoom < 1.0 ? raster::ResizeFilter::Triangle : raster::ResizeFilter::Nearest,
                  *_photo);
  ox = p.ox;
  oy = p.oy;
  view_.canvas_show_image(*_photo, ox, oy, p.sw, p.sh);
  view_.set_text("lbl_zoom", zoom_readout(zoom, img.width(), img.height()));
}

void Orinaka::draw_overlay() {
  if (!region) return;
  view_.canvas_draw(overlay_items(*region, _last_text_box, zoom, ox, oy));
}

void Orinaka::on_hover(double ex, double ey) {
  if (!committed) return;
  auto [ix, iy] = to_img(ex, ey);
  view_.set_text("lbl_cursor", "x:" + std::to_string(ix) + " y:" + std::to_string(iy));
}

}  // namespace velmora
