// Choosing the font size: the largest size whose columns fit a box.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/line_breaking.h"
#include "typeset_bubbles/text_style.h"

namespace typeset {

struct Layout {
  int size = 0;              // font size in pixels
  std::vector<Column> cols;  // first column (set rightmost) first
  Face font;                 // the face at `size`
  double cell_h = 0;         // row pitch, pixels
  double col_w = 0;          // column pitch, pixels
};

// Tries sizes from size_max down to size_min. With cell_h = size * style.row_pitch,
// the columns' budget (see line_breaking.h) is floor(box_h / cell_h) rows, or with
// compact punctuation floor(box_h / (cell_h / 2)) half rows. A size fits when the
// budget holds at least one whole row (1 row, or 2 half rows), the cells break into
// columns by style.breaks, and either style.allow_overflow is set or the columns'
// total pitch (size * style.col_pitch each) is at most box_w. The height fits by
// construction except for a hanging mark's extra cell (half a row with compact
// punctuation); the block is block_half_rows(cols, style.breaks.punct) * cell_h / 2
// tall. Null when no size fits (also when size_max < size_min; sizes below 1 or
// above kMaxPixelSize are never tried). The face (style.font_path,
// style.font_index) is loaded before the search, so a font that cannot be loaded
// throws FontError even when nothing would fit. The size request and the colours of
// the style are not used here.
std::optional<Layout> fit_layout(std::span<const Cell> cells, double box_w, double box_h, const TextStyle& style,
                                 int size_max = 64, int size_min = 9);

}  // namespace typeset
