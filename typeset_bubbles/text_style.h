// How one piece of dialogue is lettered: the face, the size request, the colours
// and the typesetting options, carried as one value from the records and the batch
// command into the engine. Every option's default is the engine's original rule,
// so a style left at its defaults letters exactly as the engine always has.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "raster/image.h"

namespace typeset {

// Where columns may break: after any cell, or preferably between phrases.
enum class Breaking { Char, Phrase };
// The line-start and line-end prohibitions: the basic sets, or the full ones.
enum class Kinsoku { Weak, Strong };
// Vertical forms: made by the engine (brackets and bars turned, small kana and
// stops moved), or the font's own (OpenType vert/vrt2) where it has them.
enum class GlyphForms { Rotate, Font };
// Brackets, stops and commas on a whole row, or on half a row.
enum class Punct { Full, Compact };

// What makes cells out of text (see build_cells).
struct CellRules {
  int tcy_digits = 2;      // the longest run of ASCII digits set across the column (2..4)
  bool tcy_marks = false;  // a pair from ! ? ！ ？ is set across the column
  friend bool operator==(const CellRules&, const CellRules&) = default;
};

// How a run of cells breaks into columns (see wrap_cells).
struct BreakRules {
  Breaking breaking = Breaking::Char;
  Kinsoku kinsoku = Kinsoku::Weak;
  Punct punct = Punct::Full;  // compact: brackets, stops and commas take half a row
  friend bool operator==(const BreakRules&, const BreakRules&) = default;
};

struct TextStyle {
  std::string font_path;
  int font_index = 0;
  // The requested size (its integer part; null or 0: automatic) and whether the
  // requested size may overflow the box.
  std::optional<double> force_size;
  bool allow_overflow = false;
  raster::Rgb color{20, 20, 20};
  std::optional<raster::Rgb> emph_color;  // null: `color`
  bool bold = false;
  // Row and column pitch as multiples of the size.
  double row_pitch = 1.0;
  double col_pitch = 1.13;
  BreakRules breaks;
  CellRules cells;
  // A border of this many pixels (0: none) in `outline_color` around the ink of the
  // whole block; the box is shrunk by it on every side before fitting.
  int outline_width = 0;
  raster::Rgb outline_color{255, 255, 255};
  // The face a "char" cell takes when the main face lacks its character and this one
  // has it (empty path: no fallback).
  std::string fallback_font_path;
  int fallback_font_index = 0;
  GlyphForms glyph_forms = GlyphForms::Rotate;
};

// The style of a face with everything else at its default.
inline TextStyle font_style(std::string path, int index = 0) {
  TextStyle s;
  s.font_path = std::move(path);
  s.font_index = index;
  return s;
}

}  // namespace typeset
