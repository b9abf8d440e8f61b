// Breaking cells into columns that fit a budget of height, with kinsoku, hanging
// punctuation and, on request, breaks between phrases. Columns come in reading order
// (the first is set rightmost).
//
// The budget (`max_rows` below) counts in the units of cell_units: with full
// punctuation (the default) every cell is one unit and the budget is the number of
// rows, exactly as the breaks have always been; with compact punctuation
// (rules.punct == Punct::Compact) the budget counts half rows, a half-row mark takes
// one and any other cell two.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/text_style.h"

namespace typeset {

using Column = std::vector<Cell>;  // top to bottom; may be empty (a blank line)

// The height of a cell in half rows: 1 for a "char" cell whose character is a
// bracket, a quote, a full stop or a comma (punct_class not None) with compact
// punctuation, 0 for a "br" cell, 2 for any other cell. With full punctuation every
// cell but "br" is 2. A cell's slot in its column begins at the half rows of the cells
// above it times cell_h / 2 and is its own half rows times cell_h / 2 tall.
int cell_half_rows(const Cell& cell, Punct punct);

// The height of a column (or of the first cells of one) in half rows.
long long column_half_rows(std::span<const Cell> col, Punct punct);

// The height of a block of columns in half rows: its tallest column's (0 for none).
long long block_half_rows(std::span<const Column> cols, Punct punct);

// The units a cell takes of a column's budget: 1 for every cell with full
// punctuation, cell_half_rows with compact.
int cell_units(const Cell& cell, const BreakRules& rules);

// The smallest budget that holds one whole row: 1 with full punctuation, 2 with
// compact.
constexpr long long row_units(const BreakRules& rules) { return rules.punct == Punct::Compact ? 2 : 1; }

// One flag per cell: 1 where a phrase begins at that cell, not counting the first cell
// of a run (runs are cut at "br" cells). Phrases are found once per run, on the
// characters its cells were made from; a phrase start inside a "tcy" cell is dropped.
std::vector<uint8_t> phrase_starts(std::span<const Cell> cells);

// Columns of a cell list that may hold "br" cells: each break ends a column, an empty
// line gives an empty column, and a leading or trailing break a blank first or last
// column. `max_rows` is the budget in cell_units (rows, or half rows with compact
// punctuation). Null when it holds less than one whole row (max_rows < row_units).
// With phrase breaking, `starts` is phrase_starts of the same cells (computed here
// when empty).
std::optional<std::vector<Column>> wrap_cells(std::span<const Cell> cells, long long max_rows,
                                              const BreakRules& rules = {}, std::span<const uint8_t> starts = {});

// A column as the cells [begin, end) of the list it was broken from.
struct ColumnSpan {
  size_t begin = 0, end = 0;
  friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// wrap_cells without making the columns: their spans, into `out` (cleared first);
// false when max_rows < row_units(rules). With phrase breaking `starts` must be
// phrase_starts of the cells. For trying many budgets at the cost of the breaks alone.
bool column_spans(std::span<const Cell> cells, long long max_rows, const BreakRules& rules,
                  std::span<const uint8_t> starts, std::vector<ColumnSpan>& out);

// The columns that spans of `cells` stand for.
std::vector<Column> make_columns(std::span<const Cell> cells, std::span<const ColumnSpan> spans);

// Columns of one run without "br" cells. A column first takes every cell that still
// fits the budget `max_rows` (in cell_units; never fewer than one cell). When the
// next cell is a hanging mark, the column takes it too, beyond the budget (with full
// punctuation max_rows + 1 cells; with compact one half row over); otherwise, with
// phrase breaking, a break inside a phrase moves back to the last phrase start that
// leaves the column at least half full (ceil(max_rows / 2) units before the start);
// then the break moves earlier while the next column would begin with a mark that may
// not begin one (a "tcy" pair of marks counts as one) or this one end with a mark that
// may not end one, or, with strong kinsoku, between two equal inseparable marks; never
// below one cell. The last column is never tested. Null when max_rows <
// row_units(rules).
std::optional<std::vector<Column>> _wrap_run(std::span<const Cell> cells, long long max_rows,
                                             const BreakRules& rules = {}, std::span<const uint8_t> starts = {});

}  // namespace typeset
