// Compact punctuation: brackets, quotes, stops and commas on half a row. Tables of
// texts, budgets in half rows and the columns they break into, and pages drawn with
// it compared with tiles pasted by hand where the half-row slots put them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cell_tokens.h"
#include "raster/compose.h"
#include "raster/utf8.h"
#include "support/test_support.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/char_classes.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/glyph_tiles.h"
#include "typeset_bubbles/line_breaking.h"
#include "typeset_bubbles/vertical_forms.h"

using namespace typeset;
using testing_support::kIpaexGothic;

namespace {

using cell_tokens::column_texts;

constexpr BreakRules kFull{Breaking::Char, Kinsoku::Weak, Punct::Full};
constexpr BreakRules kCompact{Breaking::Char, Kinsoku::Weak, Punct::Compact};

std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

TEST(PunctClass, ExactlyTheListedCharacters) {
  // The lists as a reader sees them, decoded here rather than copied as code points.
  const struct {
    const char* chars;
    PunctClass cls;
  } sets[] = {
      {"「『（［｛〈《【〔〘〖｟“‘([{", PunctClass::Opening},
      {"」』）］｝〉》】〕〙〗｠”’)]}", PunctClass::Closing},
      {"、。，．", PunctClass::Stop},
  };
  for (const auto& s : sets) {
    const std::u32string chars = raster::utf8_decode(s.chars);
    EXPECT_EQ(chars.size(), s.cls == PunctClass::Stop ? 4u : 17u);
    for (char32_t c : chars) EXPECT_EQ(punct_class(c), s.cls) << hex(c);
  }
  // Look-alikes and neighbours stay whole rows.
  for (char32_t c : raster::utf8_decode("«»〝〟・：；！？.,'\"<>〜ー…あ1"))
    EXPECT_EQ(punct_class(c), PunctClass::None) << hex(c);
}

struct HalfRowCase {
  const char* text;
  CellRules cells;
  int full, compact;  // cell_half_rows of the first cell
};

TEST(CompactCells, HalfRowsOfACell) {
  const std::vector<HalfRowCase> cases = {
      {"あ", {}, 2, 2},        {"「", {}, 2, 1},       {"」", {}, 2, 1},       {"、", {}, 2, 1},
      {"．", {}, 2, 1},        {"(", {}, 2, 1},        {"’", {}, 2, 1},        {".", {}, 2, 2},
      {"ー", {}, 2, 2},        {"12", {}, 2, 2},       {"!?", {2, true}, 2, 2}, {"!", {2, true}, 2, 2},
      {"\n", {}, 0, 0},
  };
  for (const HalfRowCase& c : cases) {
    const Cell cell = build_cells(c.text, c.cells).at(0);
    EXPECT_EQ(cell_half_rows(cell, Punct::Full), c.full) << c.text;
    EXPECT_EQ(cell_half_rows(cell, Punct::Compact), c.compact) << c.text;
    EXPECT_EQ(cell_units(cell, kFull), 1) << c.text;
    EXPECT_EQ(cell_units(cell, kCompact), c.compact) << c.text;
  }
}

TEST(CompactCells, ColumnAndBlockHeights) {
  const std::vector<Cell> cells = build_cells("「あ」、いう");
  EXPECT_EQ(column_half_rows(cells, Punct::Compact), 9);
  EXPECT_EQ(column_half_rows(cells, Punct::Full), 12);
  EXPECT_EQ(column_half_rows(std::span(cells).first(3), Punct::Compact), 4);  // where 、 begins
  EXPECT_EQ(column_half_rows({}, Punct::Compact), 0);
  const std::vector<Column> cols = *wrap_cells(cells, 4, kCompact);
  ASSERT_EQ(column_texts(cols), (std::vector<std::string>{"「あ」、", "いう"}));
  EXPECT_EQ(block_half_rows(cols, Punct::Compact), 5);  // the hanging comma goes over
  EXPECT_EQ(block_half_rows(cols, Punct::Full), 8);
  EXPECT_EQ(block_half_rows({}, Punct::Compact), 0);
}

struct CompactCase {
  long long budget;  // half rows
  const char* text;
  std::vector<std::string> columns;
  Kinsoku kinsoku = Kinsoku::Weak;
};

TEST(CompactBreaking, CountsHalfRows) {
  const std::vector<CompactCase> cases = {
      // At the budget's edge.
      {6, "「あい」え", {"「あい」", "え"}},           // exactly full
      {5, "「あい」え", {"「あ", "い」え"}},           // 」 is half a row over, and may not begin
      {7, "あ、い、う、え", {"あ、い、", "う、え"}},   // seven cells, but nine half rows
      {2, "「」あ", {"「」", "あ"}},                   // two brackets share a row
      {5, "あいうえ", {"あい", "うえ"}},               // a half row left over stays empty
      {5, "あい、。う", {"あい、。", "う"}},           // the comma fits; the stop then hangs
      // Hanging: only after a column filled to its last half row, and only one mark.
      {8, "あ、い、う、え", {"あ、い、う、", "え"}},
      {4, "「あ」。い", {"「あ」。", "い"}},
      {4, "「あ」。。い", {"「あ」。", "。い"}},
      // Kinsoku works on the cells as ever.
      {5, "あい」う", {"あい」", "う"}},               // the bracket fits the odd half row
      {4, "あい」う", {"あ", "い」", "う"}},           // it does not: back one cell
      {5, "あい。」う", {"あ", "い。」", "う"}},       // back over two half-row marks
      {5, "あい「う", {"あい", "「う"}},               // fits, but may not end a column
      {4, "あい”う", {"あい", "”う"}},
      {4, "あい”う", {"あ", "い”", "う"}, Kinsoku::Strong},
      {5, "あい‘う", {"あい‘", "う"}},
      {5, "あい‘う", {"あい", "‘う"}, Kinsoku::Strong},
      // Lines and "tcy" cells.
      {4, "「12」\n「」、", {"「12」", "「」、"}},
      {3, "「12」", {"「", "12」"}},  // [12] is a whole row: 」 goes over, pulled back to one cell
  };
  for (const CompactCase& c : cases) {
    const BreakRules rules{Breaking::Char, c.kinsoku, Punct::Compact};
    const std::vector<Cell> cells = build_cells(c.text);
    const auto cols = wrap_cells(cells, c.budget, rules);
    ASSERT_TRUE(cols) << c.text;
    EXPECT_EQ(column_texts(*cols), c.columns) << c.text << " in " << c.budget << " half rows";
    std::vector<ColumnSpan> spans;
    ASSERT_TRUE(column_spans(cells, c.budget, rules, {}, spans));
    EXPECT_EQ(make_columns(cells, spans), *cols) << c.text;
  }
}

TEST(CompactBreaking, RunMatchesWrapCellsAndNeedsAWholeRow) {
  const std::vector<Cell> cells = build_cells("「あいう」、えお。かき（く）け");
  for (long long budget = 2; budget <= 12; ++budget) {
    const std::vector<Column> cols = *wrap_cells(cells, budget, kCompact);
    EXPECT_EQ(*_wrap_run(cells, budget, kCompact), cols) << budget;
    // No column goes over its budget but by one hanging mark.
    for (const Column& col : cols) {
      const long long h = column_half_rows(col, Punct::Compact);
      if (h > budget) {
        EXPECT_EQ(h, budget + 1) << budget;
        const std::optional<char32_t> last = single_char(col.back());
        EXPECT_TRUE(last && HANGING.contains(*last)) << budget;
      }
    }
  }
  // One half row holds no whole row, even for a text of half-row marks.
  const std::vector<Cell> marks = build_cells("「」");
  for (long long budget : {1LL, 0LL, -1LL}) {
    EXPECT_FALSE(wrap_cells(marks, budget, kCompact)) << budget;
    EXPECT_FALSE(_wrap_run(marks, budget, kCompact)) << budget;
    std::vector<ColumnSpan> spans{{0, 1}};
    EXPECT_FALSE(column_spans(marks, budget, kCompact, {}, spans)) << budget;
    EXPECT_TRUE(spans.empty());
  }
  EXPECT_TRUE(wrap_cells(marks, 1, kFull));
  EXPECT_EQ(wrap_cells(marks, 1LL << 62, kCompact)->size(), 1u);  // no overflow
}

// Cells of `text` (one character per cell) with phrase starts where it has a "|".
struct Marked {
  std::vector<Cell> cells;
  std::vector<uint8_t> starts;
};
Marked marked(const std::string& text) {
  Marked m;
  bool start = false;
  for (char32_t c : raster::utf8_decode(text)) {
    if (c == U'|') {
      start = true;
      continue;
    }
    m.cells.push_back(build_cells(raster::utf8_encode(c)).at(0));
    m.starts.push_back(start ? 1 : 0);
    start = false;
  }
  return m;
}

TEST(CompactBreaking, PhrasePullBackNeedsHalfTheBudgetInHalfRows) {
  const std::vector<CompactCase> cases = {
      {8, "「あ」|いうえお", {"「あ」", "いうえお"}},  // 4 of 8 half rows: half full
      {9, "「あ」|いうえお", {"「あ」いう", "えお"}},  // 4 of 9: less than ceil(9 / 2)
      {8, "「」、|あいうえお", {"「」、あい", "うえお"}},  // three cells, but 3 half rows
      {7, "あ、、|いうえ", {"あ、、", "いうえ"}},      // 4 of 7: ceil(7 / 2) is enough
      {7, "あ、|いうえ", {"あ、いう", "え"}},          // 3 of 7
  };
  const BreakRules phrase{Breaking::Phrase, Kinsoku::Weak, Punct::Compact};
  for (const CompactCase& c : cases) {
    const Marked m = marked(c.text);
    const auto cols = wrap_cells(m.cells, c.budget, phrase, m.starts);
    ASSERT_TRUE(cols) << c.text;
    EXPECT_EQ(column_texts(*cols), c.columns) << c.text << " in " << c.budget << " half rows";
  }
}

struct SameBoxCase {
  long long rows;
  const char* text;
  std::vector<std::string> full, compact;  // compact: in 2 * rows half rows
};

TEST(CompactBreaking, FullIsUnchangedAndCompactHoldsMore) {
  const std::vector<SameBoxCase> cases = {
      {2, "「あ」「い」", {"「", "あ」", "「", "い」"}, {"「あ」", "「い」"}},
      {3, "「あ」「い」", {"「あ」", "「い」"}, {"「あ」", "「い」"}},
      {4, "「おはよう」と言った。", {"「おはよ", "う」と", "言った。"}, {"「おはよ", "う」と", "言った。"}},
      {5, "「おはよう」と言った。", {"「おはよ", "う」と言っ", "た。"}, {"「おはよう」", "と言った。"}},
      {2, "（笑）。", {"（", "笑）。"}, {"（笑）。"}},
      {1, "「」\n、", {"「", "」", "、"}, {"「」", "、"}},
      {2, "「12」", {"「", "12」"}, {"「12」"}},
      // After the hanging stop nothing is tested: 』 may begin the next column.
      {3, "『あ、い。』【う】", {"『あ、", "い。』", "【う】"}, {"『あ、い。", "』【う】"}},
  };
  for (const SameBoxCase& c : cases) {
    const std::vector<Cell> cells = build_cells(c.text);
    EXPECT_EQ(column_texts(*wrap_cells(cells, c.rows)), c.full) << c.text << " in " << c.rows << " rows";
    EXPECT_EQ(*wrap_cells(cells, c.rows, kFull), *wrap_cells(cells, c.rows)) << c.text;
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2 * c.rows, kCompact)), c.compact)
        << c.text << " in " << 2 * c.rows << " half rows";
  }
}

TextStyle ipaex_punct(Punct punct) {
  TextStyle s = font_style(kIpaexGothic);
  s.breaks.punct = punct;
  return s;
}

TEST(CompactFit, HalfRowsLetALargerSizeFit) {
  // 「あい is five half rows. In a box 100 high and one column wide, full
  // punctuation needs three rows (33 px); compact needs five half rows, 40 px. From
  // 50 down to 41 the box holds two rows but only four half rows: the search must not
  // reuse the breaks of those sizes at 40, where the rows are the same.
  const std::vector<Cell> cells = build_cells("「あい");
  const auto full = fit_layout(cells, 46, 100, ipaex_punct(Punct::Full));
  const auto compact = fit_layout(cells, 46, 100, ipaex_punct(Punct::Compact));
  ASSERT_TRUE(full && compact);
  EXPECT_EQ(full->size, 33);
  EXPECT_EQ(compact->size, 40);
  EXPECT_EQ(column_texts(compact->cols), (std::vector<std::string>{"「あい"}));
  EXPECT_DOUBLE_EQ(compact->cell_h, 40);
  EXPECT_LE(block_half_rows(compact->cols, Punct::Compact) * compact->cell_h / 2, 100.0);
  EXPECT_EQ(compact->font, (Face{kIpaexGothic, 0, 40}));
  // The same with a row pitch: cell_h = 1.25 * size, half rows of 25 px at 40.
  TextStyle pitched = ipaex_punct(Punct::Compact);
  pitched.row_pitch = 1.25;
  const auto tall = fit_layout(cells, 46, 125, pitched);
  ASSERT_TRUE(tall);
  EXPECT_EQ(tall->size, 40);
  EXPECT_DOUBLE_EQ(tall->cell_h, 50);
}

TEST(CompactFit, AtLeastOneWholeRow) {
  // A single comma is half a row, yet a box lower than one row still fits nothing.
  const std::vector<Cell> comma = build_cells("、");
  EXPECT_FALSE(fit_layout(comma, 100, 19.9, ipaex_punct(Punct::Compact), 20, 20));
  const auto l = fit_layout(comma, 100, 20, ipaex_punct(Punct::Compact), 20, 20);
  ASSERT_TRUE(l);
  EXPECT_EQ(column_texts(l->cols), (std::vector<std::string>{"、"}));
  // With overflow the width is not checked, the height still is.
  TextStyle over = ipaex_punct(Punct::Compact);
  over.allow_overflow = true;
  const auto wide = fit_layout(build_cells("「あ」「い」"), 10, 40, over, 20, 20);
  ASSERT_TRUE(wide);
  EXPECT_EQ(column_texts(wide->cols), (std::vector<std::string>{"「あ」", "「い」"}));
}

// ---- drawing ----

// Where a cell's S x S square sits on its slot. A whole row's square fills its slot; a
// half-row mark's square is centred on an edge of its slot so that the half of the
// square holding the ink is the slot: the top edge for an opening bracket (ink in
// the lower half), the bottom edge for closing brackets and stops (ink in the upper).
enum class Seat { Row, TopEdge, BottomEdge };

// The marks these drawings use, listed by hand rather than taken from punct_class.
Seat seat_of(char32_t c, Punct punct) {
  if (punct == Punct::Full) return Seat::Row;
  if (std::u32string_view(U"「『（(“").find(c) != std::u32string_view::npos) return Seat::TopEdge;
  if (std::u32string_view(U"」』）)”、。，．").find(c) != std::u32string_view::npos) return Seat::BottomEdge;
  return Seat::Row;
}

raster::GrayImage coverage_of(const CoverageTile& tile) {
  raster::GrayImage g(tile.side(), tile.side());
  for (int y = 0; y < tile.side(); ++y) std::memcpy(g.row(y), tile.row(y), static_cast<size_t>(tile.side()));
  return g;
}

// The page the slot rule gives for `text` at size S on a white w x h page: each line
// of the text a column (the first on the right), each character a cell, and every
// cell's tile pasted by hand at its slot. A column is measured in half rows, two for
// a whole row and one for a mark; the block is as tall as its tallest column and
// centred in the box both ways. With the font's forms a character the face has a
// vertical glyph for is that glyph drawn upright, like the engine's own tiles.
raster::RgbImage pasted_slots(int w, int h, const TextBox& box, const std::string& text, const TextStyle& style,
                              int S) {
  std::vector<std::u32string> cols(1);
  for (char32_t c : raster::utf8_decode(text)) {
    if (c == U'\n')
      cols.emplace_back();
    else
      cols.back() += c;
  }
  const double cell_h = S * style.row_pitch, col_w = S * style.col_pitch, half = cell_h / 2;
  int tallest = 0;
  for (const std::u32string& col : cols) {
    int halves = 0;
    for (char32_t c : col) halves += seat_of(c, style.breaks.punct) == Seat::Row ? 2 : 1;
    tallest = std::max(tallest, halves);
  }
  const double block_w = static_cast<double>(cols.size()) * col_w, block_h = tallest * half;
  const double ox = box.x + (box.w - block_w) / 2, oy = box.y + (box.h - block_h) / 2;
  const int T = tile_side(S);
  raster::RgbImage page(w, h, 255);
  for (size_t ci = 0; ci < cols.size(); ++ci) {
    const double cx = ox + block_w - static_cast<double>(ci) * col_w - col_w / 2;
    double top = oy;  // the slot's top edge
    for (char32_t c : cols[ci]) {
      const Seat seat = seat_of(c, style.breaks.punct);
      const double cy = seat == Seat::TopEdge ? top : top + half;
      top += seat == Seat::Row ? cell_h : half;
      const int x = static_cast<int>(std::nearbyint(cx - T / 2.0)), y = static_cast<int>(std::nearbyint(cy - T / 2.0));
      const std::optional<unsigned> form = style.glyph_forms == GlyphForms::Font
                                               ? vertical_glyph(style.font_path, style.font_index, c)
                                               : std::nullopt;
      if (form) {
        CoverageTile tile;
        render_upright_glyph(acquire_face(style.font_path, style.font_index), *form, S, 0, tile);
        raster::paste_coverage(page, coverage_of(tile), x, y, style.color);
      } else {
        const Cell cell = build_cells(raster::utf8_encode(c)).at(0);
        raster::paste_rgba(page, render_cell(cell, Face{style.font_path, style.font_index, S}, S, style.color).tile, x, y);
      }
    }
  }
  return page;
}

struct SlotCase {
  const char* what;
  const char* text;
  Punct punct;
  double row_pitch = 1.0;
  GlyphForms forms = GlyphForms::Rotate;
  TextBox box{20.25, 10.5, 60, 300};
  int cols = 1, rows = 6;
};

TEST(CompactDraw, EachMarkInksItsHalfRowSlot) {
  const std::vector<SlotCase> cases = {
      {"whole rows", "あ「い」う。", Punct::Full},
      {"nine half rows", "あ「い」う。", Punct::Compact},
      {"taller rows: the shift is a quarter of the row pitch", "あ「い」う。", Punct::Compact, 1.25},
      // The shorter first column still starts at the block's top; the block is seven
      // half rows, odd, and centred as such.
      {"two columns", "（笑）、\nえ『お』．", Punct::Compact, 1.0, GlyphForms::Rotate, {10.5, 10.5, 120, 300}, 2, 5},
      // Three half rows in a box of 61: the block is 45 pixels, not two whole rows.
      {"an odd block centred", "「あ", Punct::Compact, 1.0, GlyphForms::Rotate, {20.25, 100.5, 60, 61}, 1, 2},
      {"ASCII brackets and curly quotes", "(ね)“の”", Punct::Compact},
      {"the font's forms", "「ー」、あ。", Punct::Compact, 1.0, GlyphForms::Font},
  };
  constexpr int S = 30;
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.what);
    TextStyle style = ipaex_punct(c.punct);
    style.force_size = S;
    style.row_pitch = c.row_pitch;
    style.glyph_forms = c.forms;
    style.color = {30, 40, 50};
    raster::RgbImage page(160, 340, 255);
    const auto r = draw_text_in_box(page, c.box, c.text, style);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->size, S);
    EXPECT_EQ(r->cols, c.cols);
    EXPECT_EQ(r->rows, c.rows);
    const raster::RgbImage expected = pasted_slots(160, 340, c.box, c.text, style, S);
    ASSERT_FALSE(expected == raster::RgbImage(160, 340, 255));
    EXPECT_TRUE(page == expected);
  }
}

TEST(CompactDraw, TextsWithoutMarksDrawAsTheyAlwaysHave) {
  // Without a single half-row mark, compact punctuation changes nothing, whatever the
  // size search settles on; full punctuation is the default, marks or not.
  struct Case {
    const char* text;
    bool marks;
    TextBox box;
  };
  const std::vector<Case> cases = {
      {"あいうえおかきくけこさしすせそ", false, {10.5, 8.25, 100, 157}},
      {"ちょっと待ってー！？\n*12*時に…", false, {3, 4, 61, 93}},
      {"Dr.ね:いい?", false, {20, 10, 140, 71}},
      {"「おはよう」と、言った。", true, {10.5, 8.25, 100, 157}},
      {"（笑）\n『え』、", true, {3, 4, 61, 93}},
  };
  for (const Case& c : cases)
    for (std::optional<double> size : {std::optional<double>{}, std::optional<double>{24}}) {
      SCOPED_TRACE(std::string(c.text) + (size ? " at 24" : " automatic"));
      TextStyle plain = font_style(kIpaexGothic);
      plain.force_size = size;
      plain.bold = true;  // the stroke is sized from the size too
      raster::RgbImage before(170, 180, 255);
      const auto r = draw_text_in_box(before, c.box, c.text, plain);
      ASSERT_TRUE(r);
      for (Punct punct : {Punct::Full, Punct::Compact}) {
        if (punct == Punct::Compact && c.marks) continue;
        TextStyle s = plain;
        s.breaks.punct = punct;
        raster::RgbImage page(170, 180, 255);
        const auto got = draw_text_in_box(page, c.box, c.text, s);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->size, r->size);
        EXPECT_EQ(got->cols, r->cols);
        EXPECT_EQ(got->rows, r->rows);
        EXPECT_TRUE(page == before) << (punct == Punct::Full ? "full" : "compact");
      }
    }
}

}  // namespace
