// Typesetting one dialogue string vertically into a box of a page image.
#pragma once

#include <optional>
#include <string>

#include "raster/image.h"
#include "raster/placed_layer.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/text_style.h"

namespace typeset {

struct TextBox { double x = 0, y = 0, w = 0, h = 0; };      // page pixels, fractions kept
struct DrawResult { int size = 0; int cols = 0; int rows = 0; };

// Paints `text` vertically into `box` of `canvas` (changed in place) with the face
// (style.font_path, style.font_index): columns top to bottom, the first on the right,
// the block of columns centred in the box both ways. The size is the largest from 64
// down to 9 whose columns fit; a requested size (style.force_size not null and not 0;
// its integer part n) is tried first at exactly n with style.allow_overflow, then from
// n down to 9 and then from 64 down to 9, both without overflow, so the size used may
// differ from the request. `style.emph_color` colours the cells of *emphasis* (null:
// `style.color`); `style.bold` adds an outline stroke of max(1, round(0.045 * size))
// pixels; style.cells and style.breaks choose the cells and the column breaks, and
// style.row_pitch and style.col_pitch the spacing.
// With style.outline_width w > 0 the box shrinks by w on every side before fitting,
// and the block gets a border: the tiles' coverages combined as src-over make the ink
// (where they reach one half), raster::outline_alpha(ink, w) is blended in
// style.outline_color, and then every tile is pasted over it.
// A "char" cell whose character the main face lacks (glyph 0) while the face
// (style.fallback_font_path, style.fallback_font_index) has it is drawn with that face
// by the same rules; an empty path means no fallback. `cols` counts blank columns,
// `rows` is the longest column. Null when nothing could be drawn (an empty box, whitespace-only or
// markup-only text, no size that fits); the page is then byte-identical.
// Throws typeset::FontError (derived from std::runtime_error, message naming the font
// path and FreeType's reason) when the face or the fallback face cannot be loaded; the page is then untouched.
// Safe to call from several threads at once on different pages (each thread has its
// own faces); two calls must not paint one page at the same time, since the blend
// rewrites whole blocks of pixels around the ink.
std::optional<DrawResult> draw_text_in_box(raster::RgbImage& canvas, const TextBox& box, const std::string& text,
                                           const TextStyle& style);

// The same lettering drawn into a layer instead of onto a page: what draw_text_in_box
// composites, border included, as straight-alpha pixels on transparency, clipped to a
// page of page_w x page_h and cropped to its non-transparent pixels. Stacking the
// layer over the page with src-over gives draw_text_in_box's page within 2 a channel
// (the page's drawing rounds after every blend, the layer's only once). Null, and an
// empty layer, when nothing is drawn; throws what draw_text_in_box throws.
std::optional<DrawResult> draw_text_layer(int page_w, int page_h, const TextBox& box, const std::string& text,
                                          const TextStyle& style, raster::PlacedLayer& layer);

}  // namespace typeset
