#include "typeset_bubbles/glyph_tiles.h"

#include FT_BITMAP_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "raster/compose.h"
#include "typeset_bubbles/char_classes.h"

namespace typeset {
namespace {

FT_Pos floor64(FT_Pos v) { return v & ~FT_Pos(63); }
FT_Pos ceil64(FT_Pos v) { return (v + 63) & ~FT_Pos(63); }

struct Extent64 {
  FT_Pos x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // ink, FreeType axes (y up)
  bool has_ink = false;
  FT_Pos advance = 0;
  bool last_loaded = false;  // the slot holds the outline of the last character
};

// Loads the glyph of `c` into the face's slot; false when it cannot be had as an outline.
bool load_outline(FT_Face face, char32_t c) {
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), kGlyphLoadFlags)) return false;
  return face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
}

// Ink and advance of the run in 26.6 units, widened to whole pixels. Leaves the slot
// holding the last glyph loaded.
Extent64 measure64(FT_Face face, std::u32string_view text) {
  Extent64 e;
  for (char32_t c : text) {
    e.last_loaded = load_outline(face, c);
    if (!e.last_loaded) continue;
    const FT_GlyphSlot slot = face->glyph;
    if (slot->outline.n_points > 0) {
      FT_BBox cb;
      FT_Outline_Get_CBox(&slot->outline, &cb);
      const FT_Pos x0 = floor64(cb.xMin + e.advance), x1 = ceil64(cb.xMax + e.advance);
      const FT_Pos y0 = floor64(cb.yMin), y1 = ceil64(cb.yMax);
      if (!e.has_ink) {
        e.x_min = x0, e.x_max = x1, e.y_min = y0, e.y_max = y1;
        e.has_ink = true;
      } else {
        e.x_min = std::min(e.x_min, x0), e.x_max = std::max(e.x_max, x1);
        e.y_min = std::min(e.y_min, y0), e.y_max = std::max(e.y_max, y1);
      }
    }
    e.advance += slot->advance.x;
  }
  return e;
}

// The measuring rule. The ascender is the face's at the active size
// (size->metrics.ascender); it only fixes where y = 0 lies, and the placement below
// subtracts it out again, so any consistent choice of that line places glyphs alike.
TextExtent to_extent(const Extent64& e, double ascender) {
  TextExtent t;
  t.left = 0;
  t.right = e.advance / 64.0;
  t.top = t.bottom = ascender;  // the pen line lies on the baseline
  if (e.has_ink) {
    t.left = std::min(t.left, e.x_min / 64.0);
    t.right = std::max(t.right, e.x_max / 64.0);
    t.top = std::min(t.top, ascender - e.y_max / 64.0);
    t.bottom = std::max(t.bottom, ascender - e.y_min / 64.0);
  }
  return t;
}

struct StrokerHandle {
  FT_Stroker s = nullptr;
  ~StrokerHandle() {
    if (s) FT_Stroker_Done(s);
  }
};

void put_bitmap(CoverageTile& tile, const FT_Bitmap& bm, int x, int y) {
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0 || bm.pitch <= 0) return;
  tile.put(bm.buffer, static_cast<int>(bm.width), static_cast<int>(bm.rows), bm.pitch, x, y);
}

// A round-capped, round-joined stroker of `stroke` pixels for faux bold; none when
// stroke is 0 or FreeType cannot make one.
void make_stroker(FT_Face face, int stroke, StrokerHandle& stroker) {
  if (stroke <= 0) return;
  if (FT_Stroker_New(face->glyph->library, &stroker.s) == 0)
    FT_Stroker_Set(stroker.s, static_cast<FT_Fixed>(stroke) * 64, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
  else
    stroker.s = nullptr;
}

// Draws the outline in the face's slot with its pen origin at (ox, oy) in tile pixels
// (y down), the origin's fractions honoured to 1/64 pixel; with a stroker, the stroked
// outline goes under the plain one. The slot's outline is moved in the process.
void draw_loaded_glyph(FT_GlyphSlot slot, double ox, double oy, FT_Stroker stroker, CoverageTile& tile) {
  if (slot->outline.n_points <= 0) return;
  const double fx = std::floor(ox), fy = std::floor(oy);
  const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
  // The fractions go into the outline; whole pixels into the bitmap position.
  FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::nearbyint((ox - fx) * 64)),
                       -static_cast<FT_Pos>(std::nearbyint((oy - fy) * 64)));
  if (stroker) {
    FT_Glyph g = nullptr;
    if (FT_Get_Glyph(slot, &g) == 0) {
      if (FT_Glyph_Stroke(&g, stroker, 1) == 0 && FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
        put_bitmap(tile, bg->bitmap, ix + bg->left, iy - bg->top);
      }
      FT_Done_Glyph(g);
    }
  }
  const raster::Bounds& d = tile.dirty();
  if (d.width() <= 0 || d.height() <= 0) {
    // Nothing drawn yet: the rasteriser writes into the tile itself, which places the
    // glyph exactly as rendering it apart and copying it in would.
    FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(ix) * 64, static_cast<FT_Pos>(tile.side() - iy) * 64);
    tile.render_clean(slot->library, &slot->outline);
  } else if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
    put_bitmap(tile, slot->bitmap, ix + slot->bitmap_left, iy - slot->bitmap_top);
  }
}

// Draws the run horizontally so that the centre of its measured box lies on the tile
// centre, pen positions honoured to 1/64 pixel.
void draw_run(FT_Face face, std::u32string_view text, int stroke, CoverageTile& tile) {
  const Extent64 e = measure64(face, text);
  const TextExtent t = to_extent(e, face->size->metrics.ascender / 64.0);
  const double half = tile.side() / 2.0;
  const double pen_x = half - (t.right - t.left) / 2.0 - t.left;
  const double baseline = half - (t.bottom - t.top) / 2.0 - t.top + face->size->metrics.ascender / 64.0;

  StrokerHandle stroker;
  make_stroker(face, stroke, stroker);

  FT_Pos pen = 0;
  for (size_t k = 0; k < text.size(); ++k) {
    // A single glyph is still in the slot from measuring.
    if (text.size() > 1 && !load_outline(face, text[k])) continue;
    if (text.size() == 1 && !e.last_loaded) continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Pos advance = slot->advance.x;
    draw_loaded_glyph(slot, pen_x + pen / 64.0, baseline, stroker.s, tile);
    pen += advance;
  }
}

// The face's ascender and descender in font units for placing a glyph in its em box:
// the OS/2 typographic pair, or the horizontal header's when both are 0.
std::pair<double, double> em_box_ascent_descent(FT_Face face) {
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && (os2->sTypoAscender != 0 || os2->sTypoDescender != 0))
    return {os2->sTypoAscender, os2->sTypoDescender};
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA)))
    return {hhea->Ascender, hhea->Descender};
  return {face->ascender, face->descender};
}

// Sets a horizontal compression on the face while it lives; the face is shared by
// every later use on this thread, so the transform never outlives the drawing.
class XScale {
 public:
  XScale(FT_Face face, FT_Fixed scale) : face_(face) {
    FT_Matrix m{scale, 0, 0, 0x10000};
    FT_Set_Transform(face_, &m, nullptr);
  }
  ~XScale() { FT_Set_Transform(face_, nullptr, nullptr); }
  XScale(const XScale&) = delete;
  XScale& operator=(const XScale&) = delete;

 private:
  FT_Face face_;
};

// A "tcy" cell. Two digits are set at the digit size whatever their width; three or
// four digits at the digit size, and a pair of marks at the cell's size, are squeezed
// horizontally to the cell's width when their measured box is wider, by a factor kept
// in 16.16 fixed point so that every machine squeezes alike, then measured again and
// centred under that squeeze.
void draw_tcy(const Cell& cell, FT_Face face, int size, int stroke, CoverageTile& out) {
  const std::u32string text = tcy_drawn_text(cell);
  const bool marks = is_marks_tcy(cell);
  use_size(face, marks ? size : tcy_digit_size(size));
  if (!marks && text.size() == 2) {
    draw_run(face, text, stroke, out);
    return;
  }
  const Extent64 e = measure64(face, text);
  FT_Pos left = 0, right = e.advance;
  if (e.has_ink) left = std::min(left, e.x_min), right = std::max(right, e.x_max);
  const FT_Pos width = right - left, column = static_cast<FT_Pos>(size) * 64;
  if (width <= column) {
    draw_run(face, text, stroke, out);
    return;
  }
  const XScale squeeze(face, FT_DivFix(column, width));
  draw_run(face, text, stroke, out);
}

}  // namespace

int tile_side(int size) { return size + 2 * static_cast<int>(std::floor(0.6 * size)); }

int tcy_digit_size(int size) { return std::max(8, static_cast<int>(std::floor(0.62 * size))); }

TextExtent measure_text(const Face& font, std::u32string_view text) {
  FT_Face face = acquire_face(font.path, font.index);
  use_size(face, font.size);
  return to_extent(measure64(face, text), face->size->metrics.ascender / 64.0);
}

std::pair<int, int> anchor_offset(char32_t ch, const raster::Bounds& ink, int S, int T) {
  const double iw = ink.width(), ih = ink.height();
  const double half = T / 2.0;
  double tx0, ty0;
  if (TOPRIGHT_CHARS.contains(ch)) {
    const double m = 0.04 * S;
    tx0 = half + S / 2.0 - m - iw;
    ty0 = half - S / 2.0 + m;
  } else if (SMALL_KANA.contains(ch)) {
    tx0 = half + 0.07 * S - iw / 2.0;
    ty0 = half - 0.06 * S - ih / 2.0;
  } else {
    tx0 = half - iw / 2.0;
    ty0 = half - ih / 2.0;
  }
  return {static_cast<int>(std::nearbyint(tx0 - ink.x0)), static_cast<int>(std::nearbyint(ty0 - ink.y0))};
}

raster::RgbaImage _anchor_glyph(const raster::RgbaImage& tile, char32_t ch, int S, int T) {
  const std::optional<raster::Bounds> ink = raster::alpha_bounds(tile);
  if (!ink) return tile;
  const auto [dx, dy] = anchor_offset(ch, *ink, S, T);
  if (dx == 0 && dy == 0) return tile;
  // The ink is moved, not re-blended: every pixel keeps its colour and alpha.
  return raster::shifted(tile, dx, dy);
}

void render_cell_coverage(const Cell& cell, FT_Face face, int size, int stroke, CoverageTile& out) {
  // Checked before the tile is sized: the side of a tile for an absurd size overflows.
  if (size < 1 || size > kMaxPixelSize) throw FontError("invalid font size " + std::to_string(size));
  out.reset(tile_side(size));
  if (cell.kind == CellKind::Br) return;
  if (cell.kind == CellKind::Tcy) {
    draw_tcy(cell, face, size, stroke, out);
    return;
  }
  const std::u32string text = decode_lenient(cell.text);
  use_size(face, size);
  draw_run(face, text, stroke, out);
  if (text.size() != 1) return;
  const char32_t c = text[0];
  if (ROTATE_CHARS.contains(c)) out.rotate_cw();
  if (BAR_CHARS.contains(c) || TOPRIGHT_CHARS.contains(c) || SMALL_KANA.contains(c)) {
    if (const std::optional<raster::Bounds> ink = out.ink()) {
      const auto [dx, dy] = anchor_offset(c, *ink, size, out.side());
      if (dx != 0 || dy != 0) out.move(dx, dy);
    }
  }
}

void render_upright_glyph(FT_Face face, unsigned glyph, int size, int stroke, CoverageTile& out) {
  // Checked before the tile is sized: the side of a tile for an absurd size overflows.
  if (size < 1 || size > kMaxPixelSize) throw FontError("invalid font size " + std::to_string(size));
  out.reset(tile_side(size));
  use_size(face, size);
  if (FT_Load_Glyph(face, glyph, kGlyphLoadFlags) || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return;
  const FT_GlyphSlot slot = face->glyph;

  // The cell square, as anchor_offset has it; the glyph's em box fills it.
  const double half = out.side() / 2.0;
  const double left = half - size / 2.0, top = half - size / 2.0;
  const auto [ascent, descent] = em_box_ascent_descent(face);
  const double em_height = ascent - descent;
  const double ascent_share = em_height > 0 ? ascent / em_height : 1.0;
  const double pen_x = left + (size - slot->advance.x / 64.0) / 2.0;
  const double baseline = top + size * ascent_share;

  StrokerHandle stroker;
  make_stroker(face, stroke, stroker);
  // The origin on the 1/64-pixel grid, halves rounded to even.
  draw_loaded_glyph(slot, std::nearbyint(pen_x * 64) / 64.0, std::nearbyint(baseline * 64) / 64.0, stroker.s, out);
}

GlyphTile render_cell(const Cell& cell, const Face& font, int size, raster::Rgb color, double stroke) {
  FT_Face face = acquire_face(font.path, font.index);
  CoverageTile cov;
  const int sw = stroke > 0 ? static_cast<int>(std::min(stroke, 1.0e6)) : 0;
  render_cell_coverage(cell, face, size, sw, cov);
  const int T = cov.side();
  raster::RgbaImage tile(T, T);
  for (int y = 0; y < T; ++y) {
    const uint8_t* c = cov.row(y);
    uint8_t* d = tile.row(y);
    for (int x = 0; x < T; ++x, d += 4)
      if (c[x]) d[0] = color.r, d[1] = color.g, d[2] = color.b, d[3] = c[x];
  }
  return GlyphTile{std::move(tile), size};
}

// ---- CoverageTile ----

void CoverageTile::reset(int side) {
  side = std::max(side, 0);
  if (side != side_) {
    side_ = side;
    px_.assign(static_cast<size_t>(side) * side, 0);
    dirty_ = {};
  } else {
    clear();
  }
}

void CoverageTile::clear() {
  for (int y = dirty_.y0; y < dirty_.y1; ++y)
    std::memset(px_.data() + static_cast<size_t>(y) * side_ + dirty_.x0, 0, static_cast<size_t>(dirty_.width()));
  dirty_ = {};
}

void CoverageTile::put(const uint8_t* src, int width, int height, int pitch, int x, int y) {
  const int x0 = std::max(0, x), y0 = std::max(0, y);
  const int x1 = std::min(side_, x + width), y1 = std::min(side_, y + height);
  if (x1 <= x0 || y1 <= y0) return;
  for (int py = y0; py < y1; ++py) {
    uint8_t* __restrict d = px_.data() + static_cast<size_t>(py) * side_ + x0;
    const uint8_t* __restrict s = src + static_cast<ptrdiff_t>(py - y) * pitch + (x0 - x);
    const int n = x1 - x0;
    for (int i = 0; i < n; ++i) d[i] = std::max(d[i], s[i]);
  }
  if (dirty_.width() <= 0 || dirty_.height() <= 0)
    dirty_ = {x0, y0, x1, y1};
  else
    dirty_ = {std::min(dirty_.x0, x0), std::min(dirty_.y0, y0), std::max(dirty_.x1, x1), std::max(dirty_.y1, y1)};
}

void CoverageTile::render_clean(FT_Library lib, FT_Outline* outline) {
  if (side_ == 0 || outline->n_points == 0) return;
  FT_BBox cb;
  FT_Outline_Get_CBox(outline, &cb);
  // Rows count from the bottom in the outline, from the top in the tile.
  const raster::Bounds b{std::max<int>(0, static_cast<int>(floor64(cb.xMin) >> 6)),
                         std::max<int>(0, side_ - static_cast<int>(ceil64(cb.yMax) >> 6)),
                         std::min<int>(side_, static_cast<int>(ceil64(cb.xMax) >> 6)),
                         std::min<int>(side_, side_ - static_cast<int>(floor64(cb.yMin) >> 6))};
  if (b.x1 <= b.x0 || b.y1 <= b.y0) return;
  FT_Bitmap target;
  FT_Bitmap_Init(&target);
  target.rows = static_cast<unsigned>(side_);
  target.width = static_cast<unsigned>(side_);
  target.pitch = side_;
  target.buffer = px_.data();
  target.num_grays = 256;
  target.pixel_mode = FT_PIXEL_MODE_GRAY;
  dirty_ = b;  // set first: even a failed rendering may have written some rows
  FT_Outline_Get_Bitmap(lib, outline, &target);
}

void CoverageTile::rotate_cw() {
  const raster::Bounds b = dirty_;
  const int w = b.width(), h = b.height();
  if (w <= 0 || h <= 0) return;
  scratch_.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(scratch_.data() + static_cast<size_t>(y) * w, row(b.y0 + y) + b.x0, static_cast<size_t>(w));
  clear();
  const int T = side_;
  // Old pixel (x, y) goes to (T - 1 - y, x).
  const raster::Bounds nb{T - b.y1, b.x0, T - b.y0, b.x1};
  for (int ny = nb.y0; ny < nb.y1; ++ny) {
    uint8_t* d = px_.data() + static_cast<size_t>(ny) * T;
    const int sx = ny - b.x0;
    for (int nx = nb.x0; nx < nb.x1; ++nx) d[nx] = scratch_[static_cast<size_t>(T - 1 - nx - b.y0) * w + sx];
  }
  dirty_ = nb;
}

std::optional<raster::Bounds> CoverageTile::ink() const {
  int x0 = side_, y0 = side_, x1 = -1, y1 = -1;
  for (int y = dirty_.y0; y < dirty_.y1; ++y) {
    const uint8_t* p = row(y);
    int first = -1, last = -1;
    for (int x = dirty_.x0; x < dirty_.x1; ++x)
      if (p[x]) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    y0 = std::min(y0, y), y1 = y;
    x0 = std::min(x0, first), x1 = std::max(x1, last);
  }
  if (x1 < 0) return std::nullopt;
  return raster::Bounds{x0, y0, x1 + 1, y1 + 1};
}

void CoverageTile::move(int dx, int dy) {
  const raster::Bounds b = dirty_;
  const int w = b.width(), h = b.height();
  if (w <= 0 || h <= 0 || (dx == 0 && dy == 0)) return;
  scratch_.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(scratch_.data() + static_cast<size_t>(y) * w, row(b.y0 + y) + b.x0, static_cast<size_t>(w));
  clear();
  const int x0 = std::max(0, b.x0 + dx), x1 = std::min(side_, b.x1 + dx);
  const int y0 = std::max(0, b.y0 + dy), y1 = std::min(side_, b.y1 + dy);
  if (x1 <= x0 || y1 <= y0) return;  // moved wholly off the tile
  for (int y = y0; y < y1; ++y)
    std::memcpy(px_.data() + static_cast<size_t>(y) * side_ + x0,
                scratch_.data() + static_cast<size_t>(y - dy - b.y0) * w + (x0 - dx - b.x0), static_cast<size_t>(x1 - x0));
  dirty_ = {x0, y0, x1, y1};
}

}  // namespace typeset
