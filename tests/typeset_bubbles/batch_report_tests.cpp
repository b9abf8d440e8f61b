#include "typeset_bubbles/batch_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using typeset::ReportRow;

TEST(BatchReport, NotePaddedToFourteenCharactersNotBytes) {
  // "3列 × 最大7字" is 9 characters (19 bytes): five spaces make it 14.
  const std::string note = typeset::fit_note(3, 7);
  EXPECT_EQ(note, "3列 × 最大7字");
  EXPECT_EQ(typeset::pad_right(note, 14), note + "     ");
  EXPECT_EQ(typeset::format_report_row({1, "やあ", 48, note}), "    ✓ #1 48px 3列 × 最大7字      「やあ」");
  // A note already longer than 14 characters is neither padded nor cut.
  const std::string long_note = "12列 × 最大100字ぐらいかな";
  EXPECT_EQ(typeset::pad_right(long_note, 14), long_note);
}

TEST(BatchReport, HeadIsCutAtTwentyTwoCharacters) {
  struct Case {
    std::string text, head;
  } cases[] = {
      {"", ""},
      {"あいうえおかきくけこさしすせそたちつてとなに", "あいうえおかきくけこさしすせそたちつてとなに"},  // exactly 22
      {"あいうえおかきくけこさしすせそたちつてとなにぬ", "あいうえおかきくけこさしすせそたちつてとなに…"},
      // Characters outside the Basic Multilingual Plane count once each.
      {"😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀…"},
      {"abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuv…"},  // a 30-character line
  };
  for (const Case& c : cases) EXPECT_EQ(typeset::text_head(c.text), c.head) << c.text;
}

TEST(BatchReport, RowsForFittedAndFailedLines) {
  const std::string line = "このセリフはちょうど三十文字になるように書いた長めの文章です。";
  ASSERT_EQ(line.size(), 31u * 3);  // 31 characters of three bytes each
  EXPECT_EQ(typeset::format_report_row({4, line, std::nullopt, typeset::NOTE_TOO_SMALL}),
            "    ✗ #4 枠が小さすぎて入りません: 「このセリフはちょうど三十文字になるように書い…」");
  EXPECT_EQ(typeset::format_report_row({12, "うそ…", 64, typeset::fit_note(2, 2)}),
            "    ✓ #12 64px 2列 × 最大2字      「うそ…」");
}

TEST(BatchReport, Messages) {
  EXPECT_EQ(typeset::msg_page_header(3, "P003.jpg"), "[Page 3] P003.jpg");
  EXPECT_EQ(typeset::msg_page_header(std::nullopt, "scan.jpg"), "[Page ?] scan.jpg");
  EXPECT_EQ(typeset::msg_detected(5, 3), "  フキダシ検出: 5 個 / セリフ: 3 件");
  EXPECT_EQ(typeset::msg_count_mismatch(5, 3),
            "  ⚠️ 個数が一致しません（検出 5 / セリフ 3）。少ない方に合わせて流し込みます。");
  EXPECT_EQ(typeset::msg_page_not_in_script(7), "  YAML に Page 7 がありません。");
}

TEST(BatchReport, ConsoleReplaysEachLineToItsStreamInOrder) {
  typeset::Console c;
  c.out("a");
  c.err("b");
  c.out("c");
  std::ostringstream out, err;
  c.replay(out, err);
  EXPECT_EQ(out.str(), "a\nc\n");
  EXPECT_EQ(err.str(), "b\n");
  // One stream for both shows the recorded interleaving.
  std::ostringstream both;
  c.replay(both, both);
  EXPECT_EQ(both.str(), "a\nb\nc\n");
}

}  // namespace
