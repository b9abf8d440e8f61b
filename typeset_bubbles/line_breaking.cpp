#include "typeset_bubbles/line_breaking.h"

#include <algorithm>

#include "typeset_bubbles/char_classes.h"

namespace typeset {
namespace {

template <class Set>
bool is_single_in(const Cell& cell, const Set& set) {
  const std::optional<char32_t> c = single_char(cell);
  return c && set.contains(*c);
}

void append_run(std::vector<Column>& out, std::span<const Cell> run, long long max_rows) {
  const size_t n = run.size();
  // Clamped so that i + rows never overflows; a column never holds more than n cells anyway.
  const size_t rows = static_cast<size_t>(std::min<long long>(max_rows, static_cast<long long>(n) + 1));
  for (size_t i = 0; i < n;) {
    size_t end = std::min(i + rows, n);
    if (end < n) {
      if (is_single_in(run[end], HANGING)) {
        ++end;  // the hanging mark joins the full column; nothing else is tested here
      } else {
        while (end > i + 1 &&
               (is_single_in(run[end], NO_LINE_START) || is_single_in(run[end - 1], NO_LINE_END)))
          --end;  // the pull-back never leaves a column empty
      }
    }
    out.emplace_back(run.begin() + static_cast<std::ptrdiff_t>(i), run.begin() + static_cast<std::ptrdiff_t>(end));
    i = end;
  }
}

}  // namespace

std::optional<std::vector<Column>> _wrap_run(std::span<const Cell> cells, long long max_rows) {
  if (max_rows < 1) return std::nullopt;
  std::vector<Column> cols;
  append_run(cols, cells, max_rows);
  return cols;
}

std::optional<std::vector<Column>> wrap_cells(std::span<const Cell> cells, long long max_rows) {
  if (max_rows < 1) return std::nullopt;
  std::vector<Column> cols;
  size_t start = 0;
  for (size_t i = 0; i <= cells.size(); ++i) {
    if (i < cells.size() && cells[i].kind != CellKind::Br) continue;
    const std::span<const Cell> run = cells.subspan(start, i - start);
    if (run.empty() && !(start == 0 && i == cells.size()))
      cols.emplace_back();  // a blank line is a blank column (unless the whole list is empty)
    else
      append_run(cols, run, max_rows);
    start = i + 1;
  }
  return cols;
}

}  // namespace typeset
