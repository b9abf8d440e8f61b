/*
 * Turns dialogue text into the cells of vertical layout and answers questions about single cells.
 * In build_cells the text is decoded leniently, its line ends are unified while asterisks are
 * counted, and split_emphasis cuts it into pieces whose position tells whether they are
 * emphasised. Each piece is then scanned for breaks, digit runs and mark runs, so no run joins
 * across an asterisk that was consumed as a marker.
 */
#include "typeset_bubbles/cells.h"

#include "raster/utf8.h"

namespace typeset {
namespace {

// Byte length announced by a UTF-8 lead byte, or 0 for a byte that cannot lead, such as a
// continuation byte. Only the bit pattern is checked, so callers still validate the sequence.
size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::vector<std::u32string> split_emphasis(const std::u32string& s, size_t stars) {
  std::vector<std::u32string> pieces;
  if (stars < 2 || stars % 2 != 0) {
    pieces.push_back(s);
    return pieces;
  }
  // Empty pieces are kept because parity carries the emphasis: a*b*c gives a, b, c with b at odd
  // index 1, whereas **a** puts a at index 2, which is plain.
  pieces.emplace_back();
  for (char32_t c : s) {
    if (c == U'*')
      pieces.emplace_back();
    else
      pieces.back().push_back(c);
  }
  return pieces;
}

}  // namespace

const char* kind_name(CellKind kind) {
  switch (kind) {
    case CellKind::Char: return "char";
    case CellKind::Tcy: return "tcy";
    case CellKind::Br: return "br";
  }
  return "?";
}

bool is_ascii_digit(char32_t ch) { return ch >= U'0' && ch <= U'9'; }

bool is_tcy_mark(char32_t ch) { return ch == U'!' || ch == U'?' || ch == U'\uFF01' || ch == U'\uFF1F'; }

bool is_marks_tcy(const Cell& cell) {
  // The first byte is enough, since build_cells never mixes digits and marks in one cell and a
  // full-width mark starts with a non-ASCII byte.
  return cell.kind == CellKind::Tcy && !cell.text.empty() && !is_ascii_digit(static_cast<unsigned char>(cell.text[0]));
}

std::u32string tcy_drawn_text(const Cell& cell) {
  std::u32string s = decode_lenient(cell.text);
  for (char32_t& c : s) {
    if (c == U'\uFF01') c = U'!';
    if (c == U'\uFF1F') c = U'?';
  }
  return s;
}

std::u32string decode_lenient(std::string_view text) {
  if (raster::is_valid_utf8(text)) return raster::utf8_decode(text);
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const size_t n = sequence_length(static_cast<unsigned char>(text[i]));
    // The length test comes before substr so that a sequence cut off by the end of the text is
    // rejected. On failure only one byte is consumed: E3 81 41 gives two U+FFFD and then A.
    if (n > 0 && i + n <= text.size() && raster::is_valid_utf8(text.substr(i, n))) {
      out += raster::utf8_decode(text.substr(i, n));
      i += n;
    } else {
      out.push_back(U'\uFFFD');
      ++i;
    }
  }
  return out;
}

std::vector<Cell> build_cells(std::string_view text, const CellRules& rules) {
  const std::u32string raw = decode_lenient(text);
  std::u32string s;
  s.reserve(raw.size());
  size_t stars = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == U'\r') {
      s.push_back(U'\n');
      if (i + 1 < raw.size() && raw[i + 1] == U'\n') ++i;
    } else {
      s.push_back(raw[i]);
      stars += raw[i] == U'*';
    }
  }

  const std::vector<std::u32string> pieces = split_emphasis(s, stars);
  std::vector<Cell> cells;
  cells.reserve(s.size());
  for (size_t p = 0; p < pieces.size(); ++p) {
    const std::u32string& piece = pieces[p];
    const bool emph = p % 2 == 1;
    for (size_t i = 0; i < piece.size();) {
      const char32_t c = piece[i];
      if (c == U'\n') {
        cells.push_back({CellKind::Br, "\n", emph});
        ++i;
      } else if (is_ascii_digit(c)) {
        size_t j = i;
        while (j < piece.size() && is_ascii_digit(piece[j])) ++j;
        const long long run = static_cast<long long>(j - i);
        // With tcy_digits at 2, 12 becomes one cell but 123 becomes three; a long run is never cut
        // into pairs.
        if (run >= 2 && run <= rules.tcy_digits) {
          cells.push_back({CellKind::Tcy, raster::utf8_encode(piece.substr(i, j - i)), emph});
        } else {
          for (size_t k = i; k < j; ++k) cells.push_back({CellKind::Char, std::string(1, char(piece[k])), emph});
        }
        i = j;
      } else if (rules.tcy_marks && is_tcy_mark(c)) {
        size_t j = i;
        while (j < piece.size() && is_tcy_mark(piece[j])) ++j;
        // Three marks such as !?! stay three separate cells, as does a lone mark its own.
        if (j - i == 2)
          cells.push_back({CellKind::Tcy, raster::utf8_encode(piece.substr(i, 2)), emph});
        else
          for (size_t k = i; k < j; ++k) cells.push_back({CellKind::Char, raster::utf8_encode(piece[k]), emph});
        i = j;
      } else {
        cells.push_back({CellKind::Char, raster::utf8_encode(c), emph});
        ++i;
      }
    }
  }
  return cells;
}

std::optional<char32_t> single_char(const Cell& cell) {
  const std::string& t = cell.text;
  // Comparing the announced length with the whole text rejects longer strings: 12 announces 1 byte
  // but has 2.
  if (t.empty() || sequence_length(static_cast<unsigned char>(t[0])) != t.size()) return std::nullopt;
  if (!raster::is_valid_utf8(t)) return std::nullopt;
  return raster::utf8_decode(t)[0];
}

}  // namespace typeset
