// Cells: the units of vertical layout. One cell is one row position in a column.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "typeset_bubbles/text_style.h"

namespace typeset {

enum class CellKind {
  Char,  // one character on its own row
  Tcy,   // a few ASCII digits, or a pair of ! and ?, set side by side inside one row
  Br,    // a forced column break from a line feed; never inside a column, never drawn
};

struct Cell {
  CellKind kind = CellKind::Char;
  std::string text;   // UTF-8: the character, the characters of a "tcy" cell as typed, or "\n"
  bool emph = false;  // inside an emphasis span
  friend bool operator==(const Cell&, const Cell&) = default;
};

// "char", "tcy" or "br".
const char* kind_name(CellKind kind);

// True exactly for U+0030..U+0039; full-width and other decimal digits are not digits here.
bool is_ascii_digit(char32_t ch);

// ! ? ！ ？: the marks a "tcy" pair is made of.
bool is_tcy_mark(char32_t ch);

// The cells of a dialogue string, nothing trimmed: CR LF and lone CR become line feeds
// (each one a "br" cell); an even number (two or more) of ASCII asterisks marks emphasis
// spans and vanishes, otherwise every asterisk stays a character. Inside one span, a run
// of L ASCII digits with 2 <= L <= rules.tcy_digits becomes one "tcy" cell (any other
// run one cell per digit), and with rules.tcy_marks a run of exactly two tcy marks
// becomes one "tcy" cell. Malformed UTF-8 bytes become U+FFFD.
std::vector<Cell> build_cells(std::string_view text, const CellRules& rules = {});

// A "tcy" cell of marks (as opposed to digits).
bool is_marks_tcy(const Cell& cell);

// What a "tcy" cell draws: its digits, or its marks in their ASCII forms (！？ as !?).
std::u32string tcy_drawn_text(const Cell& cell);

inline const std::string& cell_text(const Cell& cell) { return cell.text; }
inline bool cell_emph(const Cell& cell) { return cell.emph; }

// The code point of a cell whose text is exactly one character; nothing otherwise
// (a "tcy" cell never counts as a single character).
std::optional<char32_t> single_char(const Cell& cell);

// Code points of UTF-8 text, malformed bytes replaced by U+FFFD one by one.
std::u32string decode_lenient(std::string_view text);

}  // namespace typeset
