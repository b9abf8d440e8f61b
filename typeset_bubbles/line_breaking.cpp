#include "typeset_bubbles/line_breaking.h"

#include <algorithm>

#include "typeset_bubbles/char_classes.h"
#include "typeset_bubbles/phrase_boundaries.h"

namespace typeset {
namespace {

template <class Set>
bool is_single_in(const Cell& cell, const Set& set) {
  const std::optional<char32_t> c = single_char(cell);
  return c && set.contains(*c);
}

bool may_not_begin(const Cell& cell, Kinsoku k) {
  if (is_marks_tcy(cell)) return true;  // !? never starts a column, whatever the rules
  const std::optional<char32_t> c = single_char(cell);
  if (!c) return false;
  return k == Kinsoku::Strong ? no_line_start_strong(*c) : NO_LINE_START.contains(*c);
}

bool may_not_end(const Cell& cell, Kinsoku k) {
  const std::optional<char32_t> c = single_char(cell);
  if (!c) return false;
  return k == Kinsoku::Strong ? no_line_end_strong(*c) : NO_LINE_END.contains(*c);
}

bool inseparable(const Cell& before, const Cell& after) {
  const std::optional<char32_t> a = single_char(before);
  return a && INSEPARABLE.contains(*a) && single_char(after) == a;
}

// A break just before cell `end` of a run is bad under the rules.
bool bad_break(std::span<const Cell> run, size_t end, Kinsoku k) {
  if (may_not_begin(run[end], k) || may_not_end(run[end - 1], k)) return true;
  return k == Kinsoku::Strong && inseparable(run[end - 1], run[end]);
}

// Appends the columns of one run, as spans of cell indices offset by `base`.
// `starts` holds the phrase starts of this run (one flag per cell) or is empty.
// `budget` counts cell_units; the caller has checked it holds a whole row.
void append_run(std::vector<ColumnSpan>& out, std::span<const Cell> run, size_t base, long long budget,
                const BreakRules& rules, std::span<const uint8_t> starts) {
  const size_t n = run.size();
  const bool compact = rules.punct == Punct::Compact;
  // Clamped so that i + rows never overflows; a column never holds more than n cells anyway.
  const size_t rows = static_cast<size_t>(std::min<long long>(budget, static_cast<long long>(n) + 1));
  const bool phrases = rules.breaking == Breaking::Phrase && starts.size() == n;
  const long long half_full = budget / 2 + budget % 2;  // ceil(budget / 2), never overflowing
  for (size_t i = 0; i < n;) {
    // The cells that fit, and the units they take.
    size_t end;
    long long used;
    if (!compact) {
      end = std::min(i + rows, n);
      used = static_cast<long long>(end - i);
    } else {
      end = i;
      used = 0;
      while (end < n && used + cell_half_rows(run[end], rules.punct) <= budget)
        used += cell_half_rows(run[end++], rules.punct);
      if (end == i) used += cell_half_rows(run[end++], rules.punct);  // never an empty column
    }
    if (end < n) {
      if (is_single_in(run[end], HANGING)) {
        ++end;  // the hanging mark joins the full column; nothing else is tested here
      } else {
        if (phrases && !starts[end]) {
          // Back to the last phrase start that keeps the column at least half full;
          // a phrase longer than that breaks by character.
          for (size_t b = end - 1; b > i; --b) {
            used -= cell_units(run[b], rules);  // now the units of [i, b)
            if (used < half_full) break;
            if (starts[b]) {
              end = b;
              break;
            }
          }
        }
        while (end > i + 1 && bad_break(run, end, rules.kinsoku)) --end;  // never leaves a column empty
      }
    }
    out.push_back({base + i, base + end});
    i = end;
  }
}

// Appends the code points of a cell's text, which build_cells made valid UTF-8.
void append_code_points(std::u32string& out, const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n && i + k < text.size(); ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += n;
  }
}

}  // namespace

int cell_half_rows(const Cell& cell, Punct punct) {
  if (cell.kind == CellKind::Br) return 0;
  if (punct == Punct::Compact && cell.kind == CellKind::Char) {
    const std::optional<char32_t> c = single_char(cell);
    if (c && punct_class(*c) != PunctClass::None) return 1;
  }
  return 2;
}

long long column_half_rows(std::span<const Cell> col, Punct punct) {
  long long h = 0;
  for (const Cell& c : col) h += cell_half_rows(c, punct);
  return h;
}

long long block_half_rows(std::span<const Column> cols, Punct punct) {
  long long h = 0;
  for (const Column& col : cols) h = std::max(h, column_half_rows(col, punct));
  return h;
}

int cell_units(const Cell& cell, const BreakRules& rules) {
  return rules.punct == Punct::Compact ? cell_half_rows(cell, rules.punct) : 1;
}

std::vector<uint8_t> phrase_starts(std::span<const Cell> cells) {
  std::vector<uint8_t> flags(cells.size(), 0);
  thread_local std::u32string chars;
  thread_local std::vector<size_t> cell_at;  // for each code point of the run: its cell, or SIZE_MAX inside one
  size_t start = 0;
  for (size_t i = 0; i <= cells.size(); ++i) {
    if (i < cells.size() && cells[i].kind != CellKind::Br) continue;
    chars.clear();
    cell_at.clear();
    for (size_t c = start; c < i; ++c) {
      const size_t first = chars.size();
      append_code_points(chars, cells[c].text);
      if (chars.size() == first) continue;
      cell_at.push_back(c);
      cell_at.resize(chars.size(), SIZE_MAX);
    }
    for (size_t b : phrase_boundaries(chars))
      if (cell_at[b] != SIZE_MAX) flags[cell_at[b]] = 1;
    start = i + 1;
  }
  return flags;
}

std::optional<std::vector<Column>> _wrap_run(std::span<const Cell> cells, long long max_rows, const BreakRules& rules,
                                             std::span<const uint8_t> starts) {
  if (max_rows < row_units(rules)) return std::nullopt;
  std::vector<uint8_t> own;
  if (rules.breaking == Breaking::Phrase && starts.size() != cells.size()) starts = own = phrase_starts(cells);
  std::vector<ColumnSpan> spans;
  append_run(spans, cells, 0, max_rows, rules, starts);
  return make_columns(cells, spans);
}

bool column_spans(std::span<const Cell> cells, long long max_rows, const BreakRules& rules,
                  std::span<const uint8_t> starts, std::vector<ColumnSpan>& out) {
  out.clear();
  if (max_rows < row_units(rules)) return false;
  size_t start = 0;
  for (size_t i = 0; i <= cells.size(); ++i) {
    if (i < cells.size() && cells[i].kind != CellKind::Br) continue;
    const std::span<const Cell> run = cells.subspan(start, i - start);
    if (run.empty() && !(start == 0 && i == cells.size()))
      out.push_back({start, start});  // a blank line is a blank column (unless the whole list is empty)
    else
      append_run(out, run, start, max_rows, rules, starts.empty() ? starts : starts.subspan(start, i - start));
    start = i + 1;
  }
  return true;
}

std::optional<std::vector<Column>> wrap_cells(std::span<const Cell> cells, long long max_rows,
                                              const BreakRules& rules, std::span<const uint8_t> starts) {
  if (max_rows < row_units(rules)) return std::nullopt;
  std::vector<uint8_t> own;
  if (rules.breaking == Breaking::Phrase && starts.size() != cells.size()) starts = own = phrase_starts(cells);
  std::vector<ColumnSpan> spans;
  if (!column_spans(cells, max_rows, rules, starts, spans)) return std::nullopt;
  return make_columns(cells, spans);
}

std::vector<Column> make_columns(std::span<const Cell> cells, std::span<const ColumnSpan> spans) {
  std::vector<Column> cols;
  cols.reserve(spans.size());
  for (const ColumnSpan& c : spans)
    cols.emplace_back(cells.begin() + static_cast<std::ptrdiff_t>(c.begin),
                      cells.begin() + static_cast<std::ptrdiff_t>(c.end));
  return cols;
}

}  // namespace typeset
