// Colours and fonts: the swatches, the erase colour and its sampling, the
// current typeface.
#include <filesystem>
#include <system_error>

#include "typeset_bubbles/fill_color.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"

namespace fs = std::filesystem;

namespace velmora {

void Orinaka::_swatch(const char* widget, raster::Rgb rgb) { view_.set_background(widget, _hex(rgb)); }

void Orinaka::set_erase_color(raster::Rgb rgb, bool automatic) {
  style.erase_color = rgb;
  _swatch(ui::btn_erase, rgb);
  view_.set_text(ui::lbl_erase, std::string(automatic ? "自動 " : "手動 ") + std::to_string(rgb.r) + "," +
                                    std::to_string(rgb.g) + "," + std::to_string(rgb.b));
}

void Orinaka::refresh_auto_fill() {
  if (!ticked(ui::var_autofill) || images.committed.empty() || !page.region ||
      page.region->kind != RegionKind::Text)
    return;
  const Region& r = *page.region;
  const bool mask_fits = r.mask && r.mask->width() == images.committed.width() &&
                         r.mask->height() == images.committed.height();
  const raster::Rgb c = mask_fits
                            ? typeset::auto_fill_color(images.committed, *r.mask, r.mask_bounds, style.erase_color)
                            : typeset::auto_fill_color(images.committed, nullptr, r.box, style.erase_color);
  set_erase_color(c, true);
}

void Orinaka::_select_font(const std::string& path, int index) {
  style.font_path = path;
  style.font_index = index;
  std::error_code ec;
  const fs::path wanted = fs::absolute(path, ec);
  if (ec) return;
  for (size_t i = 0; i < style.fonts.size(); ++i) {
    std::error_code ec2;
    if (style.fonts[i].index == index && fs::absolute(style.fonts[i].path, ec2) == wanted && !ec2) {
      view_.select_list_row(ui::cmb_font, static_cast<int>(i));
      return;
    }
  }
}

}  // namespace velmora
