#include "typeset_bubbles/fit_text.h"

#include <algorithm>
#include <cmath>

namespace typeset {

std::optional<Layout> fit_layout(std::span<const Cell> cells, double box_w, double box_h, const TextStyle& style,
                                 int size_max, int size_min) {
  const std::string& font_path = style.font_path;
  const int font_index = style.font_index;
  const double row_pitch = style.row_pitch, col_pitch = style.col_pitch;
  acquire_face(font_path, font_index);  // throws for a broken font, whatever the box
  // Phrases do not depend on the size: found once for the whole search.
  std::vector<uint8_t> starts;
  if (style.breaks.breaking == Breaking::Phrase) starts = phrase_starts(cells);
  const int lowest = std::max(size_min, 1);  // no face has a size below one pixel
  int start = std::min(size_max, kMaxPixelSize);  // nor one above FreeType's largest
  // Sizes whose row is taller than the box cannot fit; skipping them keeps a huge
  // requested size from costing a loop of that length. The +1 absorbs rounding.
  if (row_pitch > 0 && std::isfinite(box_h)) {
    const double tallest = std::floor(box_h / row_pitch) + 1;
    if (tallest < start) start = tallest < lowest ? lowest - 1 : static_cast<int>(tallest);
  }
  // Only the breaks are found while searching; the columns are made for the size
  // that fits. Neighbouring sizes often have the same budget, and then the same
  // breaks.
  const bool compact = style.breaks.punct == Punct::Compact;
  thread_local std::vector<ColumnSpan> spans;
  long long spans_budget = 0;  // the budget `spans` were found for; 0: none yet
  for (int size = start; size >= lowest; --size) {
    const double cell_h = size * row_pitch, col_w = size * col_pitch;
    // The column's budget: rows, or half rows with compact punctuation.
    const double units = std::floor(box_h / (compact ? cell_h / 2 : cell_h));
    if (!(units >= static_cast<double>(row_units(style.breaks)))) continue;  // not one whole row
    // More units than cells change nothing; the clamp keeps the count in range.
    const long long budget = units > 1e15 ? 1000000000000000LL : static_cast<long long>(units);
    if (budget != spans_budget) {
      if (!column_spans(cells, budget, style.breaks, starts, spans)) continue;
      spans_budget = budget;
    }
    if (style.allow_overflow || static_cast<double>(spans.size()) * col_w <= box_w)
      return Layout{size, make_columns(cells, spans), load_face(font_path, font_index, size), cell_h, col_w};
  }
  return std::nullopt;
}

}  // namespace typeset
