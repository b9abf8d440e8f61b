// Breaking cells into columns of at most `max_rows` cells, with kinsoku, hanging
// punctuation and, on request, breaks between phrases. Columns come in reading order
// (the first is set rightmost).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/text_style.h"

namespace typeset {

using Column = std::vector<Cell>;  // top to bottom; may be empty (a blank line)

// One flag per cell: 1 where a phrase begins at that cell, not counting the first cell
// of a run (runs are cut at "br" cells). Phrases are found once per run, on the
// characters its cells were made from; a phrase start inside a "tcy" cell is dropped.
std::vector<uint8_t> phrase_starts(std::span<const Cell> cells);

// Columns of a cell list that may hold "br" cells: each break ends a column, an empty
// line gives an empty column, and a leading or trailing break a blank first or last
// column. Null when max_rows < 1. With phrase breaking, `starts` is phrase_starts of
// the same cells (computed here when empty).
std::optional<std::vector<Column>> wrap_cells(std::span<const Cell> cells, long long max_rows,
                                              const BreakRules& rules = {}, std::span<const uint8_t> starts = {});

// A column as the cells [begin, end) of the list it was broken from.
struct ColumnSpan {
  size_t begin = 0, end = 0;
  friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// wrap_cells without making the columns: their spans, into `out` (cleared first);
// false when max_rows < 1. With phrase breaking `starts` must be phrase_starts of the
// cells. For trying many row counts at the cost of the breaks alone.
bool column_spans(std::span<const Cell> cells, long long max_rows, const BreakRules& rules,
                  std::span<const uint8_t> starts, std::vector<ColumnSpan>& out);

// The columns that spans of `cells` stand for.
std::vector<Column> make_columns(std::span<const Cell> cells, std::span<const ColumnSpan> spans);

// Columns of one run without "br" cells. A full column takes one following hanging
// mark (max_rows + 1 cells); otherwise, with phrase breaking, a break inside a phrase
// moves back to the last phrase start that leaves the column at least half full; then
// the break moves earlier while the next column would begin with a mark that may not
// begin one (a "tcy" pair of marks counts as one) or this one end with a mark that may
// not end one, or, with strong kinsoku, between two equal inseparable marks; never
// below one cell. The last column is never tested. Null when max_rows < 1.
std::optional<std::vector<Column>> _wrap_run(std::span<const Cell> cells, long long max_rows,
                                             const BreakRules& rules = {}, std::span<const uint8_t> starts = {});

}  // namespace typeset
