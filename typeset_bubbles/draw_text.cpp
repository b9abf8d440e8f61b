#include "typeset_bubbles/draw_text.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/outline_alpha.h"
#include "typeset_bubbles/block_tiles.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/char_classes.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/glyph_tiles.h"
#include "typeset_bubbles/unicode_text.h"
#include "typeset_bubbles/vertical_forms.h"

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
    if (w[0] == ~uint64_t{0}) {  // solid: the colour itself, as the blend would give it
      std::memcpy(p, col, 3 * kBlockPx);
      continue;
    }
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

// A coverage raster as the blend reads it: rows of one byte per pixel, every
// non-zero pixel inside `dirty`.
struct CoverageView {
  const uint8_t* px = nullptr;
  size_t stride = 0;
  raster::Bounds dirty{};
  const uint8_t* row(int y) const { return px + static_cast<size_t>(y) * stride; }
};

CoverageView view_of(const CoverageTile& tile) {
  return {tile.row(0), static_cast<size_t>(tile.side()), tile.dirty()};
}

// page = page * (1 - a) + colour * a over the coverage's inked area (its top-left
// pixel at (x, y)), rounded to nearest like raster::paste_rgba. No branch on the
// coverage (a glyph's edges would make it mispredict): rows are widened with zero
// coverage to whole blocks, inside the page, since blending zero coverage writes back
// the same bytes.
void blend(raster::RgbImage& page, const CoverageView& tile, int x, int y, raster::Rgb c) {
  const raster::Bounds& d = tile.dirty;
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

// A face a block is drawn with: the FreeType face, and the file and face index it
// was loaded from.
struct BlockFace {
  FT_Face face = nullptr;
  const std::string* path = nullptr;
  int index = 0;
};

// The face a "char" cell draws with: the fallback when the main face lacks the
// character and the fallback has it. Decided per text, never per size.
const BlockFace& face_for(const Cell& cell, const BlockFace& main, const BlockFace& fallback) {
  if (!fallback.face || cell.kind != CellKind::Char) return main;
  const std::optional<char32_t> c = single_char(cell);
  if (!c || FT_Get_Char_Index(main.face, *c) != 0 || FT_Get_Char_Index(fallback.face, *c) == 0) return main;
  return fallback;
}

// Draws a cell into `tile`: with the font's forms, a character the face has a
// vertical glyph for is that glyph, upright on the em box; anything else as always.
void draw_cell(const Cell& cell, const BlockFace& f, GlyphForms forms, int size, int stroke, CoverageTile& tile) {
  if (forms == GlyphForms::Font && cell.kind == CellKind::Char) {
    if (const std::optional<char32_t> c = single_char(cell)) {
      if (const std::optional<unsigned> g = vertical_glyph(*f.path, f.index, *c)) {
        render_upright_glyph(f.face, *g, size, stroke, tile);
        return;
      }
    }
  }
  render_cell_coverage(cell, f.face, size, stroke, tile);
}

// How far the square of a compact cell sits from the middle of its half-row slot, so
// that the half of the square holding the ink is the slot: an opening bracket's ink
// is in the lower half, every other's in the upper.
double compact_shift(const Cell& cell, double cell_h) {
  const std::optional<char32_t> c = single_char(cell);
  return c && punct_class(*c) == PunctClass::Opening ? -cell_h / 4 : cell_h / 4;
}

// The border of the kept tiles' ink: the exact distance to the ink is needed only
// within width + 0.5 pixels, so the work covers the tiles' area widened by the width
// and no more of it than can reach a page of page_w x page_h. Gives the alpha's
// rectangle (page pixels), or nothing when there is no ink.
std::optional<raster::Bounds> outline_of(const BlockTiles& tiles, int width, int page_w, int page_h,
                                         raster::GrayImage& alpha) {
  const std::optional<raster::Bounds> inked = tiles.bounds();
  if (!inked) return std::nullopt;
  const raster::Bounds area{std::max(inked->x0 - width, -width), std::max(inked->y0 - width, -width),
                            std::min(inked->x1 + width, page_w + width), std::min(inked->y1 + width, page_h + width)};
  if (area.width() <= 0 || area.height() <= 0) return std::nullopt;
  thread_local raster::Mask ink;
  tiles.ink(area, ink);
  raster::outline_alpha(ink, width, alpha);
  return area;
}

// Blends the border of the kept tiles' ink onto the page.
void blend_outline(raster::RgbImage& page, const BlockTiles& tiles, int width, raster::Rgb colour) {
  thread_local raster::GrayImage alpha;
  const std::optional<raster::Bounds> area = outline_of(tiles, width, page.width(), page.height(), alpha);
  if (!area) return;
  const CoverageView view{alpha.row(0), static_cast<size_t>(alpha.width()), {0, 0, alpha.width(), alpha.height()}};
  blend(page, view, area->x0, area->y0, colour);
}

// Paints the kept tiles, and their border first when there is one, into a fresh
// layer over their area clipped to the page, then crops it to its ink.
void paint_layer(const BlockTiles& tiles, int outline, raster::Rgb outline_colour, int page_w, int page_h,
                 raster::PlacedLayer& layer) {
  layer = raster::PlacedLayer{};
  const std::optional<raster::Bounds> inked = tiles.bounds();
  if (!inked) return;
  const raster::Bounds area{std::max(inked->x0 - outline, 0), std::max(inked->y0 - outline, 0),
                            std::min(inked->x1 + outline, page_w), std::min(inked->y1 + outline, page_h)};
  if (area.width() <= 0 || area.height() <= 0) return;
  layer.x = area.x0;
  layer.y = area.y0;
  layer.pixels.reset(area.width(), area.height());
  if (outline > 0) {
    thread_local raster::GrayImage alpha;
    if (const std::optional<raster::Bounds> a = outline_of(tiles, outline, page_w, page_h, alpha))
      raster::blend_coverage(layer, alpha.row(0), static_cast<size_t>(alpha.width()), a->x0, a->y0, alpha.width(),
                             alpha.height(), outline_colour);
  }
  for (const BlockTiles::Placed& p : tiles.placed())
    raster::blend_coverage(layer, tiles.pixels(p), static_cast<size_t>(p.page.width()), p.page.x0, p.page.y0,
                           p.page.width(), p.page.height(), p.colour);
  raster::crop_to_content(layer);
}

// Draws the block onto `canvas` in place, or, without one, into `layer` for a
// page of page_w x page_h.
std::optional<DrawResult> draw_block(raster::RgbImage* canvas, raster::PlacedLayer* layer, int page_w, int page_h,
                                     const TextBox& box_in, const std::string& text, const TextStyle& style) {
  if (layer) *layer = raster::PlacedLayer{};
  if (!(box_in.w > 0) || !(box_in.h > 0) || blank(text)) return std::nullopt;
  // A box that is not a finite rectangle cannot be placed on the page.
  if (!std::isfinite(box_in.x) || !std::isfinite(box_in.y) || !std::isfinite(box_in.w) || !std::isfinite(box_in.h))
    return std::nullopt;
  // A border keeps its whole width inside the box: the text fits what is left.
  const int outline = std::clamp(style.outline_width, 0, raster::kMaxOutlineWidth);
  const TextBox box{box_in.x + outline, box_in.y + outline, box_in.w - 2.0 * outline, box_in.h - 2.0 * outline};
  if (!(box.w > 0) || !(box.h > 0)) return std::nullopt;
  const std::vector<Cell> cells = build_cells(text, style.cells);
  const std::optional<Layout> layout = choose_layout(cells, box, style);
  if (!layout) return std::nullopt;

  const int size = layout->size;
  const int stroke = style.bold ? std::max(1, static_cast<int>(std::nearbyint(size * kBoldStroke))) : 0;
  size_t rows = 0;
  for (const Column& col : layout->cols) rows = std::max(rows, col.size());
  if (rows < 1) return std::nullopt;

  const int ncols = static_cast<int>(layout->cols.size());
  // Columns are measured in half rows, so that compact punctuation can take one; a
  // whole row is two, and the arithmetic is then exactly that of whole rows.
  const Punct punct = style.breaks.punct;
  const double half = layout->cell_h / 2;
  const double block_w = ncols * layout->col_w;
  const double block_h = static_cast<double>(block_half_rows(layout->cols, punct)) * half;
  const double ox = box.x + (box.w - block_w) / 2, oy = box.y + (box.h - block_h) / 2;
  const int T = tile_side(size);

  // Both faces stay loaded while the block is drawn: the thread's cache keeps several.
  BlockFace fallback;
  if (!style.fallback_font_path.empty())
    fallback = {acquire_face(style.fallback_font_path, style.fallback_font_index), &style.fallback_font_path,
                style.fallback_font_index};
  const BlockFace face{acquire_face(layout->font.path, layout->font.index), &layout->font.path, layout->font.index};
  if (style.glyph_forms == GlyphForms::Font) {
    // Shaping faces are loaded before the first cell is drawn, so that a file HarfBuzz
    // cannot read fails while the page is still untouched.
    has_vert_feature(*face.path, face.index);
    if (fallback.face) has_vert_feature(*fallback.path, fallback.index);
  }
  thread_local CoverageTile tile;  // reused: no allocation per cell or per call
  thread_local BlockTiles kept;    // with a border: every tile, pasted after it
  kept.clear();
  for (int ci = 0; ci < ncols; ++ci) {
    const double cx = ox + block_w - (ci + 1) * layout->col_w + layout->col_w / 2;
    const Column& col = layout->cols[static_cast<size_t>(ci)];
    long long above = 0;  // half rows above the cell in its column
    for (size_t ri = 0; ri < col.size(); ++ri) {
      const Cell& cell = col[ri];
      const int units = cell_half_rows(cell, punct);
      double cy = oy + static_cast<double>(above) * half + units * layout->cell_h / 4;
      if (units == 1) cy += compact_shift(cell, layout->cell_h);
      above += units;
      draw_cell(cell, face_for(cell, face, fallback), style.glyph_forms, size, stroke, tile);
      const raster::Rgb c = style.emph_color && cell.emph ? *style.emph_color : style.color;
      const double tx = std::nearbyint(cx - T / 2.0), ty = std::nearbyint(cy - T / 2.0);
      if (std::abs(tx) > kFarAway || std::abs(ty) > kFarAway) continue;  // nowhere near any page
      if (outline > 0 || !canvas)
        kept.add(tile, static_cast<int>(tx), static_cast<int>(ty), c);
      else
        blend(*canvas, view_of(tile), static_cast<int>(tx), static_cast<int>(ty), c);
    }
  }
  tile.clear();
  if (!canvas) {
    paint_layer(kept, outline, style.outline_color, page_w, page_h, *layer);
    kept.clear();
  } else if (outline > 0) {
    // Every fill lands over every border, so no glyph's border covers another's ink.
    blend_outline(*canvas, kept, outline, style.outline_color);
    for (const BlockTiles::Placed& p : kept.placed()) {
      const CoverageView v{kept.pixels(p), static_cast<size_t>(p.page.width()), {0, 0, p.page.width(), p.page.height()}};
      blend(*canvas, v, p.page.x0, p.page.y0, p.colour);
    }
    kept.clear();
  }
  return DrawResult{size, ncols, static_cast<int>(rows)};
}

}  // namespace

std::optional<DrawResult> draw_text_in_box(raster::RgbImage& canvas, const TextBox& box, const std::string& text,
                                           const TextStyle& style) {
  return draw_block(&canvas, nullptr, canvas.width(), canvas.height(), box, text, style);
}

std::optional<DrawResult> draw_text_layer(int page_w, int page_h, const TextBox& box, const std::string& text,
                                          const TextStyle& style, raster::PlacedLayer& layer) {
  return draw_block(nullptr, &layer, page_w, page_h, box, text, style);
}

}  // namespace typeset
