#include "typeset_bubbles/draw_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/glyph_tiles.h"
#include "typeset_bubbles/unicode_text.h"

namespace typeset {
namespace {

// The blend is the one per-pixel loop of drawing; on x86-64 it is also built for AVX2
// (picked at load time), where the compiler can vectorise the coverage expansion too.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VELMORA_BLEND_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VELMORA_BLEND_CLONES
#endif

constexpr int kSizeMax = 64;
constexpr int kSizeMin = 9;
constexpr double kBoldStroke = 0.045;
constexpr double kFarAway = 1e9;  // pixels; keeps tile positions well inside int

bool blank(const std::string& text) {
  for (char32_t c : decode_lenient(text))
    if (!is_unicode_space(c)) return false;
  return true;
}

constexpr size_t kBlockPx = 8;  // pixels blended per fixed-length block (24 bytes)

// Blends whole blocks of pixels: cov holds one coverage byte per pixel, col the colour
// repeated per pixel. Fixed trip counts let the compiler vectorise both loops fully.
VELMORA_BLEND_CLONES void blend_blocks(uint8_t* __restrict p, const uint8_t* __restrict cov,
                                       const uint8_t* __restrict col, size_t blocks) {
  for (size_t b = 0; b < blocks; ++b, p += 3 * kBlockPx, cov += kBlockPx) {
    uint64_t w[kBlockPx / 8];
    std::memcpy(w, cov, kBlockPx);
    if (w[0] == 0) continue;  // nothing inked here: the page is not even read
    uint8_t a3[3 * kBlockPx];
    for (size_t k = 0; k < kBlockPx; ++k) a3[3 * k] = a3[3 * k + 1] = a3[3 * k + 2] = cov[k];
    for (size_t j = 0; j < 3 * kBlockPx; ++j) {
      const uint16_t a = a3[j];
      // (v + 127) / 255 for v <= 255 * 255, exactly, in 16 bits; a = 0 leaves p as it was.
      const uint16_t t = static_cast<uint16_t>(p[j] * (255 - a) + col[j] * a + 128);
      p[j] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
  }
}

// page = page * (1 - a) + colour * a over the tile's inked area, rounded to nearest like
// raster::paste_rgba. No branch on the coverage (a glyph's edges would make it
// mispredict): rows are widened with zero coverage to whole blocks, inside the page,
// since blending zero coverage writes back the same bytes.
void blend(raster::RgbImage& page, const CoverageTile& tile, int x, int y, raster::Rgb c) {
  const raster::Bounds& d = tile.dirty();
  const int x0 = std::max(0, x + d.x0), x1 = std::min(page.width(), x + d.x1);
  const int y0 = std::max(0, y + d.y0), y1 = std::min(page.height(), y + d.y1);
  if (x1 <= x0 || y1 <= y0) return;
  const size_t n = static_cast<size_t>(x1 - x0);
  size_t padded = (n + kBlockPx - 1) / kBlockPx * kBlockPx;
  size_t start = static_cast<size_t>(x0);  // first page column blended
  const size_t page_w = static_cast<size_t>(page.width());
  if (start + padded > page_w) start = padded <= page_w ? page_w - padded : 0;
  if (padded > page_w) padded = page_w;  // a page narrower than one block: the tail path below
  const size_t lead = static_cast<size_t>(x0) - start;

  thread_local std::vector<uint8_t> cov, colour3;
  const size_t cap = (padded + kBlockPx) * 3;
  if (colour3.size() < cap) cov.resize(cap), colour3.resize(cap);
  for (size_t j = 0; j < padded * 3; j += 3) colour3[j] = c.r, colour3[j + 1] = c.g, colour3[j + 2] = c.b;
  std::fill(cov.begin(), cov.begin() + static_cast<std::ptrdiff_t>(padded), 0);
  const size_t blocks = padded / kBlockPx;
  for (int py = y0; py < y1; ++py) {
    std::memcpy(cov.data() + lead, tile.row(py - y) + (x0 - x), n);
    uint8_t* p = page.at(static_cast<int>(start), py);
    blend_blocks(p, cov.data(), colour3.data(), blocks);
    for (size_t i = blocks * kBlockPx; i < padded; ++i) {  // only for pages narrower than a block
      const unsigned a = cov[i], na = 255u - a;
      for (size_t k = 0; k < 3; ++k) p[3 * i + k] = static_cast<uint8_t>((p[3 * i + k] * na + colour3[k] * a + 127u) / 255u);
    }
  }
}

std::optional<Layout> choose_layout(const std::vector<Cell>& cells, const TextBox& box, const TextStyle& style) {
  TextStyle fitting = style;
  auto fit = [&](int hi, int lo, bool overflow) {
    fitting.allow_overflow = overflow;
    return fit_layout(cells, box.w, box.h, fitting, hi, lo);
  };
  const std::optional<double>& force_size = style.force_size;
  if (force_size && std::isfinite(*force_size) && *force_size != 0) {
    const double t = std::trunc(*force_size);
    const int n = t >= INT_MAX ? INT_MAX : t <= INT_MIN ? INT_MIN : static_cast<int>(t);
    if (auto l = fit(n, n, style.allow_overflow)) return l;
    if (auto l = fit(n, kSizeMin, false)) return l;
  }
  return fit(kSizeMax, kSizeMin, false);
}

}  // namespace

std::optional<DrawResult> draw_text_in_box(raster::RgbImage& canvas, const TextBox& box, const std::string& text,
                                           const TextStyle& style) {
  if (!(box.w > 0) || !(box.h > 0) || blank(text)) return std::nullopt;
  // A box that is not a finite rectangle cannot be placed on the page.
  if (!std::isfinite(box.x) || !std::isfinite(box.y) || !std::isfinite(box.w) || !std::isfinite(box.h))
    return std::nullopt;
  const std::vector<Cell> cells = build_cells(text, style.cells);
  const std::optional<Layout> layout = choose_layout(cells, box, style);
  if (!layout) return std::nullopt;

  const int size = layout->size;
  const int stroke = style.bold ? std::max(1, static_cast<int>(std::nearbyint(size * kBoldStroke))) : 0;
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
      const raster::Rgb c = style.emph_color && cell.emph ? *style.emph_color : style.color;
      const double tx = std::nearbyint(cx - T / 2.0), ty = std::nearbyint(cy - T / 2.0);
      if (std::abs(tx) > kFarAway || std::abs(ty) > kFarAway) continue;  // nowhere near any page
      blend(canvas, tile, static_cast<int>(tx), static_cast<int>(ty), c);
    }
  }
  tile.clear();
  return DrawResult{size, ncols, static_cast<int>(rows)};
}

}  // namespace typeset
