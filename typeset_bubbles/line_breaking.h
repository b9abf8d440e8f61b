// Breaking cells into columns of at most `max_rows` cells, with kinsoku and
// hanging punctuation. Columns come in reading order (the first is set rightmost).
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "typeset_bubbles/cells.h"

namespace typeset {

using Column = std::vector<Cell>;  // top to bottom; may be empty (a blank line)

// Columns of a cell list that may hold "br" cells: each break ends a column, an empty
// line gives an empty column, and a leading or trailing break a blank first or last
// column. Null when max_rows < 1.
std::optional<std::vector<Column>> wrap_cells(std::span<const Cell> cells, long long max_rows);

// Columns of one run without "br" cells. A full column takes one following hanging
// mark (max_rows + 1 cells); otherwise the break moves earlier while the next column
// would begin with a NO_LINE_START mark or this one end with a NO_LINE_END mark, but
// never below one cell. The last column is never tested. Null when max_rows < 1.
std::optional<std::vector<Column>> _wrap_run(std::span<const Cell> cells, long long max_rows);

}  // namespace typeset
