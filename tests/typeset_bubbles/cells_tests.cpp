// Cells and line breaking, as tables of texts and expected cells or columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cell_tokens.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/char_classes.h"
#include "typeset_bubbles/line_breaking.h"

using namespace typeset;

namespace {

using cell_tokens::column_texts;
using cell_tokens::tokens;

struct CellCase {
  const char* text;
  std::vector<std::string> expected;
};

TEST(BuildCells, Table) {
  const std::vector<CellCase> cases = {
      {"12時", {"[12]", "時"}},
      {"2026年", {"2", "0", "2", "6", "年"}},
      {"7日", {"7", "日"}},
      {"１２", {"１", "２"}},                       // full-width digits are characters
      {"1２3", {"1", "２", "3"}},
      {"*本当*に？", {"*本", "*当", "に", "？"}},
      {"*a", {"*", "a"}},                           // one asterisk is a character
      {"**", {}},
      {"a*b*c*", {"a", "*", "b", "*", "c", "*"}},   // an odd count is never markup
      {"1*2*3", {"1", "*2", "3"}},                  // digits never join across markup
      {"*12*34", {"*[12]", "[34]"}},
      {"*強\n調*", {"*強", "*/", "*調"}},          // spans cross line feeds
      {"＊強＊", {"＊", "強", "＊"}},              // the full-width asterisk is no markup
      {"あ\r\nい", {"あ", "/", "い"}},
      {"あ\rい", {"あ", "/", "い"}},
      {"\r\r\n\n", {"/", "/", "/"}},
      {" あ　", {" ", "あ", "\u3000"}},            // spaces are cells, nothing trimmed
      {"a\xff" "b", {"a", "\uFFFD", "b"}},          // a malformed byte is replaced, not fatal
  };
  for (const CellCase& c : cases) EXPECT_EQ(tokens(build_cells(c.text)), c.expected) << c.text;
}

TEST(BuildCells, AsciiDigitsOnly) {
  for (char32_t c = U'0'; c <= U'9'; ++c) EXPECT_TRUE(is_ascii_digit(c));
  for (char32_t c : {U'/', U':', U'\uFF10', U'\uFF19', U'\u0660', U'\u00B2'}) EXPECT_FALSE(is_ascii_digit(c));
}

TEST(BuildCells, Accessors) {
  const Cell plain{CellKind::Char, "あ"};
  EXPECT_EQ(cell_text(plain), "あ");
  EXPECT_FALSE(cell_emph(plain));
  EXPECT_TRUE(cell_emph(build_cells("*x*")[0]));
}

TEST(CharClasses, LookAlikesAreNotMembers) {
  EXPECT_TRUE(NO_LINE_START.contains(U'」'));
  for (char32_t c : {U'】', U'〕', U')', U'ゕ', U'ゖ', U'ｰ', U'〜', U'～', U'…', U'‥'})
    EXPECT_FALSE(NO_LINE_START.contains(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'【', U'〔', U'('}) EXPECT_FALSE(NO_LINE_END.contains(c)) << static_cast<unsigned>(c);
  EXPECT_TRUE(SMALL_KANA.contains(U'ゕ'));
  EXPECT_TRUE(ROTATE_CHARS.contains(U'<') && !BAR_CHARS.contains(U'<'));
}

struct WrapCase {
  long long max_rows;
  const char* text;
  std::vector<std::string> columns;
};

TEST(WrapCells, Table) {
  const std::vector<WrapCase> cases = {
      {3, "あいう」え", {"あい", "う」え"}},        // a closing bracket may not begin a column
      {3, "あい「うえ", {"あい", "「うえ"}},        // an opening bracket may not end one
      {3, "あ「「い", {"あ", "「「い"}},             // pulled back twice, down to one cell
      {1, "あ」い", {"あ", "」", "い"}},             // one cell per column: nothing to pull back
      {2, "あい。う", {"あい。", "う"}},              // the full stop hangs
      {2, "あい。」う", {"あい。", "」う"}},          // after a hanging mark nothing else is tested
      {2, "あい。。う", {"あい。", "。う"}},          // at most one mark hangs
      {2, "あいーう", {"あ", "いー", "う"}},          // the long vowel mark may not begin a column
      {2, "あい。", {"あい。"}},
      {1, "あ。い、", {"あ。", "い、"}},
      {2, "あい)う", {"あい", ")う"}},                // ASCII ) and 】 may begin a column
      {2, "あい】う", {"あい", "】う"}},
      {2, "あい12」", {"あい", "12」"}},             // a "tcy" cell is never a forbidden start
      {5, "あ「", {"あ「"}},                           // the last column is never tested
      {2, "あ\n\nい", {"あ", "", "い"}},
      {2, "あ\n", {"あ", ""}},
      {2, "\nあ", {"", "あ"}},
      {2, "\n", {"", ""}},
      {2, "", {}},
      {2, "**", {}},
      {4, "あいうえお\nかき", {"あいうえ", "お", "かき"}},
  };
  for (const WrapCase& c : cases) {
    const std::optional<std::vector<Column>> cols = wrap_cells(build_cells(c.text), c.max_rows);
    ASSERT_TRUE(cols) << c.text;
    EXPECT_EQ(column_texts(*cols), c.columns) << c.text << " in " << c.max_rows << " rows";
  }
}

TEST(WrapCells, RunWithoutBreaksMatchesWrapCells) {
  const std::vector<Cell> cells = build_cells("「あいう」、えお。かきくけ");
  for (long long rows = 1; rows <= 6; ++rows) EXPECT_EQ(*_wrap_run(cells, rows), *wrap_cells(cells, rows)) << rows;
}

TEST(WrapCells, NoRowsGivesNull) {
  const std::vector<Cell> cells = build_cells("あい");
  for (long long rows : {0LL, -1LL}) {
    EXPECT_FALSE(wrap_cells(cells, rows));
    EXPECT_FALSE(_wrap_run(cells, rows));
  }
  EXPECT_EQ(wrap_cells(cells, 1LL << 62)->size(), 1u);  // a huge count is one column, no overflow
}

}  // namespace
