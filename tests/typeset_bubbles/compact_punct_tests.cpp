// Compact punctuation: brackets, quotes, stops and commas on half a row. Tables of
// texts, budgets in half rows and the columns they break into.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cell_tokens.h"
#include "raster/utf8.h"
#include "support/test_support.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/char_classes.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/line_breaking.h"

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

}  // namespace
