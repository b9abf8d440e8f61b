// Glyph tiles: one cell drawn into a square transparent RGBA tile with the
// vertical-writing adjustments (turned brackets and bars, corner punctuation,
// shifted small kana, digits and !? across the column, faux bold).
//
// A tile for size S has side T = S + 2 * floor(0.6 * S); the cell's nominal S x S
// square is centred in it and the margin keeps tall, wide or stroked glyphs whole.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "raster/image.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/face_cache.h"

namespace typeset {

// Outlines only (no embedded bitmaps) and no hinting: glyphs are placed with
// sub-pixel precision, which grid-fitting would undo.
inline constexpr FT_Int32 kGlyphLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING;

int tile_side(int size);     // S + 2 * floor(0.6 * S)
int tcy_digit_size(int size);  // max(8, floor(0.62 * S)): the digits of a "tcy" cell

// The measured box of a horizontal run of text, in pixels relative to the pen origin
// on the face's ascender line (x right, y down, the baseline at y = ascender): the
// union of every glyph's outline control box, widened outward to whole pixels, and the
// pen line from the origin to the advance point on the baseline.
struct TextExtent {
  double left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const TextExtent&, const TextExtent&) = default;
};
TextExtent measure_text(const Face& font, std::u32string_view text);

struct GlyphTile {
  raster::RgbaImage tile;  // T x T; colour `color` with the glyph's coverage as alpha
  int size = 0;            // the S it was made for
};

// The tile of one cell at size S. A "char" cell is centred by its measured box, then
// turned (ROTATE_CHARS) and anchored (BAR_CHARS, TOPRIGHT_CHARS, SMALL_KANA); a "tcy"
// cell sets its characters side by side, centred, never turned: digits at
// tcy_digit_size(S), a pair of marks at S in their ASCII forms; three or four digits
// and a pair of marks whose measured box is wider than S are squeezed horizontally by
// S / width (16.16 fixed point), then measured and centred again.
// A "br" cell gives an empty tile. `stroke` (its integer part, if positive) grows every
// stroke of the glyph by that many pixels on each side (round joins). The face is
// (font.path, font.index); font.size is not used. Throws FontError, also for a size
// outside 1..kMaxPixelSize.
GlyphTile render_cell(const Cell& cell, const Face& font, int size, raster::Rgb color = {20, 20, 20},
                      double stroke = 0);

// The tile with its ink moved, exactly and without resampling, to the vertical-writing
// place of `ch` in the cell square (side S, centred in the T x T tile): TOPRIGHT_CHARS
// to the top-right corner 0.04 * S from both edges, SMALL_KANA 0.07 * S right of and
// 0.06 * S above the centre, anything else centred. Ink moved past the edge is lost.
raster::RgbaImage _anchor_glyph(const raster::RgbaImage& tile, char32_t ch, int S, int T);

// The whole-pixel move (dx, dy) that _anchor_glyph applies to ink bounds `ink`.
std::pair<int, int> anchor_offset(char32_t ch, const raster::Bounds& ink, int S, int T);

// A reusable square coverage raster (the alpha of a tile, colour kept apart), for
// drawing many cells without allocating a tile each. Every non-zero pixel lies inside
// dirty(), so clearing and compositing touch only the inked area.
class CoverageTile {
 public:
  void reset(int side);  // a clean side x side tile
  int side() const { return side_; }
  const uint8_t* row(int y) const { return px_.data() + static_cast<size_t>(y) * side_; }
  const raster::Bounds& dirty() const { return dirty_; }
  // Adds an 8-bit coverage bitmap with its top-left pixel at (x, y), keeping the larger
  // coverage where glyphs overlap; parts outside the tile are dropped.
  void put(const uint8_t* src, int width, int height, int pitch, int x, int y);
  // Renders an outline straight into a clean tile (dirty() empty), its coordinates in
  // 26.6 pixels with y up from the tile's bottom edge; clipped to the tile.
  void render_clean(FT_Library lib, FT_Outline* outline);
  void rotate_cw();                        // new(x, y) = old(y, T - 1 - x)
  std::optional<raster::Bounds> ink() const;  // exact bounds of non-zero coverage
  void move(int dx, int dy);               // like raster::shifted
  void clear();

 private:
  int side_ = 0;
  std::vector<uint8_t> px_;
  raster::Bounds dirty_{};
  std::vector<uint8_t> scratch_;
};

// render_cell into a coverage tile, with a face from acquire_face (its active size
// may change). stroke is the whole stroke width (0: none).
void render_cell_coverage(const Cell& cell, FT_Face face, int size, int stroke, CoverageTile& out);

// One glyph of the face by its index (a vertical form from vertical_glyph, say), drawn
// upright at size S into a clean tile of side tile_side(S): the face's em box, from the
// OS/2 typographic ascender down to its descender (the horizontal header's pair when
// both are 0), fills the cell's S x S square centred in the tile, and the glyph's
// advance is centred across it. The pen origin is rounded to 1/64 pixel, halves to
// even; nothing is turned or moved after drawing, since the font's vertical forms are
// already placed in their em box. `stroke` > 0 is faux bold as render_cell_coverage
// draws it: the outline stroked `stroke` pixels out, round caps and joins. The face is
// one from acquire_face; its active size becomes S. Throws FontError for a size
// outside 1..kMaxPixelSize; a glyph the face cannot load as an outline leaves the tile
// empty.
void render_upright_glyph(FT_Face face, unsigned glyph, int size, int stroke, CoverageTile& out);

}  // namespace typeset
