// The typesetting options of a style: wider tate-chu-yoko, phrase breaking and
// strong kinsoku, as tables of texts and the cells or columns they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_tokens.h"
#include "raster/compose.h"
#include "raster/utf8.h"
#include "support/test_support.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/char_classes.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/glyph_tiles.h"
#include "typeset_bubbles/line_breaking.h"

using namespace typeset;
using testing_support::kIpaexGothic;

namespace {

using cell_tokens::column_texts;
using cell_tokens::tokens;

std::string repeat_digits(int n) { return std::string("123456789").substr(0, static_cast<size_t>(n)); }

TEST(TcyDigits, RunsUpToTheLimitBecomeOneCell) {
  for (int limit = 2; limit <= 4; ++limit)
    for (int len = 1; len <= 5; ++len) {
      const std::string digits = repeat_digits(len);
      std::vector<std::string> expected{"あ"};
      if (len >= 2 && len <= limit) {
        expected.push_back("[" + digits + "]");
      } else {
        for (char d : digits) expected.push_back(std::string(1, d));
      }
      expected.push_back("日");
      EXPECT_EQ(tokens(build_cells("あ" + digits + "日", {limit, false})), expected)
          << len << " digits with a limit of " << limit;
    }
}

struct CellCase {
  const char* text;
  CellRules rules;
  std::vector<std::string> expected;
};

TEST(TcyMarks, PairsOfMarksBecomeOneCell) {
  const std::vector<CellCase> cases = {
      {"!?", {2, false}, {"!", "?"}},  // off by default
      {"!?", {2, true}, {"[!?]"}},
      {"！？", {2, true}, {"[！？]"}},  // kept as typed; drawn in ASCII forms
      {"!？", {2, true}, {"[!？]"}},
      {"あ!!い??", {2, true}, {"あ", "[!!]", "い", "[??]"}},
      {"!", {2, true}, {"!"}},
      {"!!!", {2, true}, {"!", "!", "!"}},  // three or more stay single characters
      {"?!?!", {2, true}, {"?", "!", "?", "!"}},
      {"*!*?", {2, true}, {"*!", "?"}},  // runs end at emphasis boundaries
      {"*!?*", {2, true}, {"*[!?]"}},
      {"!?12", {2, true}, {"[!?]", "[12]"}},
      {"12*3*", {3, false}, {"[12]", "*3"}},
      {"*100*0", {4, false}, {"*[100]", "0"}},
      {"！!\n?", {2, true}, {"[！!]", "/", "?"}},
  };
  for (const CellCase& c : cases) EXPECT_EQ(tokens(build_cells(c.text, c.rules)), c.expected) << c.text;
  EXPECT_EQ(tcy_drawn_text(build_cells("！？", {2, true})[0]), U"!?");
  EXPECT_TRUE(is_marks_tcy(build_cells("!?", {2, true})[0]));
  EXPECT_FALSE(is_marks_tcy(build_cells("12")[0]));
}

// Cells of `text` with phrase starts where it has a "|".
struct Marked {
  std::vector<Cell> cells;
  std::vector<uint8_t> starts;
};
Marked marked(const std::string& text, const CellRules& rules = {}) {
  Marked m;
  std::string plain;
  std::vector<size_t> at;  // code point index of each phrase start in `plain`
  size_t n = 0;
  for (char32_t c : raster::utf8_decode(text)) {
    if (c == U'|') {
      at.push_back(n);
      continue;
    }
    plain += raster::utf8_encode(c);
    ++n;
  }
  m.cells = build_cells(plain, rules);
  m.starts.assign(m.cells.size(), 0);
  size_t cp = 0;
  for (size_t i = 0; i < m.cells.size(); ++i) {
    for (size_t a : at)
      if (a == cp) m.starts[i] = 1;
    cp += raster::utf8_decode(m.cells[i].text).size();
  }
  return m;
}

struct PhraseCase {
  long long rows;
  const char* text;
  std::vector<std::string> columns;
};

TEST(PhraseBreaking, PullsBackToThePhraseStart) {
  const std::vector<PhraseCase> cases = {
      {4, "あいう|えおか", {"あいう", "えおか"}},
      {4, "あ|い|う|えおか", {"あいう", "えおか"}},    // the largest start that fits
      {4, "あいうえ|おか", {"あいうえ", "おか"}},      // already between phrases
      {4, "あ|いうえおか", {"あいうえ", "おか"}},      // less than half full: by character
      {5, "あい|うえおかき", {"あいうえお", "かき"}},  // ceil(5 / 2) = 3 cells at the least
      {5, "あいう|えおかき", {"あいう", "えおかき"}},
      {4, "あいうえおかき", {"あいうえ", "おかき"}},   // a phrase longer than the column
      {4, "あい|うえ。おか", {"あいうえ。", "おか"}},  // a hanging mark first, nothing else tested
      {4, "あいう|ーえおか", {"あい", "うーえお", "か"}},  // kinsoku after the pull-back
      {4, "あい|う", {"あいう"}},                      // the last column is never tested
      {3, "あい|うえ\nおか|きくけ", {"あい", "うえ", "おか", "きくけ"}},
      {1, "あ|い", {"あ", "い"}},
  };
  for (const PhraseCase& c : cases) {
    const Marked m = marked(c.text);
    const auto cols = wrap_cells(m.cells, c.rows, {Breaking::Phrase, Kinsoku::Weak}, m.starts);
    ASSERT_TRUE(cols) << c.text;
    EXPECT_EQ(column_texts(*cols), c.columns) << c.text << " in " << c.rows << " rows";
    // Character breaking ignores the phrases.
    const auto by_char = wrap_cells(m.cells, c.rows, {Breaking::Char, Kinsoku::Weak}, m.starts);
    EXPECT_EQ(*by_char, *wrap_cells(m.cells, c.rows)) << c.text;
  }
}

TEST(PhraseBreaking, KeepsWordsWholeWithTheModel) {
  const std::vector<Cell> cells = build_cells("今日も遅刻する");
  EXPECT_EQ(column_texts(*wrap_cells(cells, 4)), (std::vector<std::string>{"今日も遅", "刻する"}));
  EXPECT_EQ(column_texts(*wrap_cells(cells, 4, {Breaking::Phrase, Kinsoku::Weak})),
            (std::vector<std::string>{"今日も", "遅刻する"}));
  const std::vector<uint8_t> starts = phrase_starts(cells);
  EXPECT_EQ(starts, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0}));
}

TEST(PhraseBreaking, StartsAreFoundPerLineAndNeverInsideATcyCell) {
  // Each line is its own run: its first cell is never a phrase start.
  const std::vector<Cell> two_lines = build_cells("今日も遅刻する\n今日も遅刻する");
  const std::vector<uint8_t> starts = phrase_starts(two_lines);
  ASSERT_EQ(starts.size(), 15u);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[8], 0);
  EXPECT_EQ(starts[3], 1);
  EXPECT_EQ(starts[11], 1);
  // Phrases are found on the characters as typed and land on the cells holding
  // them: after a cell of four digits and one of two marks the count still agrees.
  const std::vector<Cell> cells = build_cells("あと1000回!?また", {4, true});
  ASSERT_EQ(cells.size(), 7u);
  EXPECT_EQ(phrase_starts(cells), (std::vector<uint8_t>{0, 0, 1, 0, 0, 1, 0}));
}

TEST(StrongKinsoku, EachAddedLineStartIsPulledBack) {
  std::vector<char32_t> starts(NO_LINE_START_STRONG.members.begin(), NO_LINE_START_STRONG.members.end());
  starts.insert(starts.end(), {U'\u31F0', U'\u31F8', U'\u31FF'});
  for (char32_t c : starts) {
    const std::string mark = raster::utf8_encode(c);
    const std::vector<Cell> cells = build_cells("あい" + mark + "う");
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2)), (std::vector<std::string>{"あい", mark + "う"}))
        << "weak: U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2, {Breaking::Char, Kinsoku::Strong})),
              (std::vector<std::string>{"あ", "い" + mark, "う"}))
        << "strong: U+" << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_FALSE(no_line_start_strong(U'\u31EF'));
  EXPECT_FALSE(no_line_start_strong(U'\u3200'));
}

TEST(StrongKinsoku, EachAddedLineEndIsPulledBack) {
  for (char32_t c : NO_LINE_END_STRONG.members) {
    const std::string mark = raster::utf8_encode(c);
    const std::vector<Cell> cells = build_cells("あ" + mark + "いう");
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2)), (std::vector<std::string>{"あ" + mark, "いう"}))
        << "weak: U+" << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2, {Breaking::Char, Kinsoku::Strong})),
              (std::vector<std::string>{"あ", mark + "い", "う"}))
        << "strong: U+" << std::hex << static_cast<unsigned>(c);
  }
}

TEST(StrongKinsoku, EqualInseparableMarksStayTogether) {
  const BreakRules strong{Breaking::Char, Kinsoku::Strong};
  for (const char* pair : {"……", "‥‥", "――", "——"}) {
    const std::vector<Cell> cells = build_cells(std::string("あ") + pair + "う");
    const std::string one = raster::utf8_encode(raster::utf8_decode(pair)[0]);
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2)), (std::vector<std::string>{"あ" + one, one + "う"})) << pair;
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2, strong)), (std::vector<std::string>{"あ", pair, "う"})) << pair;
  }
  // Two different ones may part.
  EXPECT_EQ(column_texts(*wrap_cells(build_cells("あ…‥う"), 2, strong)),
            (std::vector<std::string>{"あ…", "‥う"}));
}

TEST(TcyMarks, APairOfMarksNeverBeginsAColumn) {
  const CellRules marks{2, true};
  for (Kinsoku k : {Kinsoku::Weak, Kinsoku::Strong}) {
    const std::vector<Cell> cells = build_cells("あい!?う", marks);
    EXPECT_EQ(column_texts(*wrap_cells(cells, 2, {Breaking::Char, k})),
              (std::vector<std::string>{"あ", "い!?", "う"}));
    // Digits across the column are never tested.
    EXPECT_EQ(column_texts(*wrap_cells(build_cells("あい100う", {3, false}), 2, {Breaking::Char, k})),
              (std::vector<std::string>{"あい", "100う"}));
  }
}

// The columns the inked pixels of a tile span.
int ink_width(const raster::RgbaImage& tile) {
  const std::optional<raster::Bounds> b = raster::alpha_bounds(tile);
  return b ? b->width() : 0;
}

TEST(TcyDrawing, NeverWiderThanTheColumn) {
  const CellRules rules{4, true};
  for (int size : {12, 20, 40, 64})
    for (const char* text : {"100", "2026", "9999", "!?", "！？", "??", "!!"}) {
      const Cell cell = build_cells(text, rules).at(0);
      ASSERT_EQ(cell.kind, CellKind::Tcy) << text;
      const GlyphTile t = render_cell(cell, Face{kIpaexGothic, 0, size}, size);
      // Anti-aliased edges may touch one more pixel column than the box is wide.
      EXPECT_LE(ink_width(t.tile), size + 1) << text << " at " << size;
      EXPECT_GT(ink_width(t.tile), size / 4) << text << " at " << size;
    }
}

TEST(TcyDrawing, WideDigitsAreSqueezedToTheColumnNotShrunk) {
  // Four digits at 0.62 S are wider than S: squeezed to about the full width.
  const int size = 40;
  const GlyphTile t = render_cell(build_cells("2026", {4, false})[0], Face{kIpaexGothic, 0, size}, size);
  EXPECT_GE(ink_width(t.tile), size - 4);
  // The squeeze is horizontal only: the digits keep their height.
  const GlyphTile two = render_cell(build_cells("20")[0], Face{kIpaexGothic, 0, size}, size);
  const auto h4 = raster::alpha_bounds(t.tile), h2 = raster::alpha_bounds(two.tile);
  ASSERT_TRUE(h4 && h2);
  EXPECT_NEAR(h4->height(), h2->height(), 1);
}

TEST(TcyDrawing, FullWidthMarksDrawAsAscii) {
  const CellRules marks{2, true};
  for (int size : {16, 33}) {
    const GlyphTile full = render_cell(build_cells("！？", marks)[0], Face{kIpaexGothic, 0, size}, size);
    const GlyphTile ascii = render_cell(build_cells("!?", marks)[0], Face{kIpaexGothic, 0, size}, size);
    EXPECT_TRUE(full.tile == ascii.tile) << size;
  }
}

TEST(TcyDrawing, ATransformNeverOutlivesTheCell) {
  // A squeezed cell must not leave its squeeze on the face for the next glyph.
  const Face face{kIpaexGothic, 0, 40};
  const GlyphTile before = render_cell(build_cells("あ")[0], face, 40);
  render_cell(build_cells("2026", {4, false})[0], face, 40);
  const GlyphTile after = render_cell(build_cells("あ")[0], face, 40);
  EXPECT_TRUE(before.tile == after.tile);
}

TEST(TypesettingStyle, OptionsChangeTheLayoutThroughDrawText) {
  raster::RgbImage page(200, 200, 255);
  TextStyle style = font_style(kIpaexGothic);
  style.force_size = 30;
  const auto plain = draw_text_in_box(page, {10, 10, 180, 180}, "100!?", style);
  style.cells = {3, true};
  const auto tcy = draw_text_in_box(page, {10, 10, 180, 180}, "100!?", style);
  ASSERT_TRUE(plain && tcy);
  EXPECT_EQ(plain->rows, 5);
  EXPECT_EQ(tcy->rows, 2);
}

}  // namespace
