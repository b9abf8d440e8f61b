#include "typeset_bubbles/draw_text.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/glyph_tiles.h"

namespace typeset {
namespace {

constexpr int kSizeMax = 64;
constexpr int kSizeMin = 9;
constexpr double kRowPitch = 1.0;
constexpr double kColPitch = 1.13;
constexpr double kBoldStroke = 0.045;

bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool blank(const std::string& text) {
  for (char32_t c : decode_lenient(text))
    if (!is_space(c)) return false;
  return true;
}

// page = page * (1 - a) + colour * a over the tile's inked area, rounded to nearest.
void blend(raster::RgbImage& page, const CoverageTile& tile, int x, int y, raster::Rgb c) {
  const raster::Bounds& d = tile.dirty();
  const int x0 = std::max(0, x + d.x0), x1 = std::min(page.width(), x + d.x1);
  const int y0 = std::max(0, y + d.y0), y1 = std::min(page.height(), y + d.y1);
  if (x1 <= x0 || y1 <= y0) return;
  const unsigned r = c.r, g = c.g, b = c.b;
  for (int py = y0; py < y1; ++py) {
    uint8_t* __restrict p = page.at(x0, py);
    const uint8_t* __restrict s = tile.row(py - y) + (x0 - x);
    const int n = x1 - x0;
    for (int i = 0; i < n; ++i, p += 3) {
      const unsigned a = s[i];
      if (a == 0) continue;
      const unsigned na = 255u - a;
      p[0] = static_cast<uint8_t>((p[0] * na + r * a + 127u) / 255u);
      p[1] = static_cast<uint8_t>((p[1] * na + g * a + 127u) / 255u);
      p[2] = static_cast<uint8_t>((p[2] * na + b * a + 127u) / 255u);
    }
  }
}

std::optional<Layout> choose_layout(const std::vector<Cell>& cells, const TextBox& box, const std::string& font_path,
                                    std::optional<double> force_size, bool allow_overflow, int font_index) {
  auto fit = [&](int hi, int lo, bool overflow) {
    return fit_layout(cells, box.w, box.h, font_path, hi, lo, kRowPitch, kColPitch, overflow, font_index);
  };
  if (force_size && std::isfinite(*force_size) && *force_size != 0) {
    const double t = std::trunc(*force_size);
    const int n = t >= INT_MAX ? INT_MAX : t <= INT_MIN ? INT_MIN : static_cast<int>(t);
    if (auto l = fit(n, n, allow_overflow)) return l;
    if (auto l = fit(n, kSizeMin, false)) return l;
  }
  return fit(kSizeMax, kSizeMin, false);
}

}  // namespace

std::optional<DrawResult> draw_text_in_box(raster::RgbImage& canvas, const TextBox& box, const std::string& text,
                                           const std::string& font_path, std::optional<double> force_size,
                                           bool allow_overflow, raster::Rgb color, int font_index, bool bold,
                                           std::optional<raster::Rgb> emph_color) {
  if (!(box.w > 0) || !(box.h > 0) || blank(text)) return std::nullopt;
  const std::vector<Cell> cells = build_cells(text);
  const std::optional<Layout> layout = choose_layout(cells, box, font_path, force_size, allow_overflow, font_index);
  if (!layout) return std::nullopt;

  const int size = layout->size;
  const int stroke = bold ? std::max(1, static_cast<int>(std::nearbyint(size * kBoldStroke))) : 0;
  size_t rows = 0;
  for (const Column& col : layout->cols) rows = std::max(rows, col.size());
  if (rows < 1) return std::nullopt;

  const int ncols = static_cast<int>(layout->cols.size());
  const double block_w = ncols * layout->col_w, block_h = static_cast<double>(rows) * layout->cell_h;
  const double ox = box.x + (box.w - block_w) / 2, oy = box.y + (box.h - block_h) / 2;
  const int T = tile_side(size);

  FT_Face face = acquire_face(layout->font.path, layout->font.index);
  thread_local CoverageTile tile;  // reused: no allocation per cell or per call
  for (int ci = 0; ci < ncols; ++ci) {
    const double cx = ox + block_w - (ci + 1) * layout->col_w + layout->col_w / 2;
    const Column& col = layout->cols[static_cast<size_t>(ci)];
    for (size_t ri = 0; ri < col.size(); ++ri) {
      const Cell& cell = col[ri];
      const double cy = oy + static_cast<double>(ri) * layout->cell_h + layout->cell_h / 2;
      render_cell_coverage(cell, face, size, stroke, tile);
      const raster::Rgb c = emph_color && cell.emph ? *emph_color : color;
      blend(canvas, tile, static_cast<int>(std::nearbyint(cx - T / 2.0)), static_cast<int>(std::nearbyint(cy - T / 2.0)),
            c);
    }
  }
  tile.clear();
  return DrawResult{size, ncols, static_cast<int>(rows)};
}

}  // namespace typeset
