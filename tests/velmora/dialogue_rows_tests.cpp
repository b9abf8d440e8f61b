// The dialogue list's rows: labels, what each row stands for, and the rows to
// select on opening a page and after an undo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/model/dialogue_rows.h"

using namespace velmora;
using testing::ElementsAre;
using typeset::DialogueEntry;
using typeset::ScriptValue;
using Rows = std::vector<std::pair<std::string, int>>;

namespace {

// Sets only the panel and the text; the entry's other fields keep their defaults. The panel may be
// a number, a text or `std::monostate`, and the last of these shows as コマ？ in the label.
DialogueEntry line(ScriptValue panel, std::string text) {
  DialogueEntry e;
  e.panel = std::move(panel);
  e.text = std::move(text);
  return e;
}

// Takes `Json` rather than a string so that a case can also store null or a number under "text".
EditRecord edit_with(Json text) { return make_record(Json{{"kind", "text"}, {"text", std::move(text)}}); }
// A record with no "text" key at all, which is a different input from a null or an empty text.
EditRecord edit_without_text() { return make_record(Json{{"kind", "bubble"}}); }

// ---- labels ---------------------------------------------------------------------

// The page of the sample: panel 3 is flagged by the inspection.
TEST(DialogueRows, ScriptLinesWithMarksPanelsAndHeads) {
  // Panel 3 has two lines on purpose: both must carry the mark, while only the first of them, at
  // index 2, may become `first_flagged`. The first of the two is also longer than 22 code points,
  // so its label ends at 見当.
  std::vector<DialogueEntry> texts = {
      line(std::int64_t{1}, "おはよう"),
      line(std::int64_t{2}, "え？\nなに"),
      line(std::int64_t{3}, "鍵は昨日ここに置いたはずなのに、どこにも見当たらない"),
      line(std::int64_t{3}, "探して"),
      line(std::monostate{}, "――その日"),
      line(std::string("4b"), "😀" + std::string("x")),
  };
  DialogueRows r = dialogue_rows(texts, {3}, {}, std::nullopt);
  EXPECT_THAT(r.labels, ElementsAre("\u3000コマ1｜おはよう", "\u3000コマ2｜え？⏎なに",
                                    "🚨コマ3｜鍵は昨日ここに置いたはずなのに、どこにも見当", "🚨コマ3｜探して",
                                    "\u3000コマ？｜――その日", "\u3000コマ4b｜😀x"));
  // Each row pairs a kind with an index into that kind's own list. With no edits the index equals
  // the row number; once edits follow, the two part.
  EXPECT_EQ(r.rows, (Rows{{"script", 0}, {"script", 1}, {"script", 2}, {"script", 3}, {"script", 4}, {"script", 5}}));
  EXPECT_EQ(r.first_flagged, 2);
  // The flagged line wins over the top of the list: row 2 is selected here, not row 0.
  EXPECT_EQ(r.initial_line, 2);
  EXPECT_EQ(r.editing_row, std::nullopt);
}

// `what` names the case in test output, `text` is the input and `head` the exact result expected.
struct HeadCase {
  const char* what;
  std::string text;
  std::string head;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the type it prints. Without it a failing case would be shown without its name.
void PrintTo(const HeadCase& c, std::ostream* os) { *os << c.what; }

class RowHead : public testing::TestWithParam<HeadCase> {};

// A mark takes up one of the 22 places. For 21 letters followed by two line feeds and a b, the
// marked text has 24 code points, and the cut keeps the letters and the first mark.
TEST_P(RowHead, MarksLineBreaksThenCutsAt22CodePoints) { EXPECT_EQ(row_head(GetParam().text), GetParam().head); }

// Three bytes to each character, so a cut that counted bytes would stop after seven characters and
// one stray byte of the eighth.
const std::string k22 = "あいうえおかきくけこさしすせそたちつてとなに";  // 22 code points, 66 bytes

INSTANTIATE_TEST_SUITE_P(
    Heads, RowHead,
    testing::Values(HeadCase{"22 code points stay whole", k22, k22},
                    HeadCase{"the 23rd goes", k22 + "ぬ", k22},
                    HeadCase{"counted in code points, not bytes", std::string(30, 'a') + "あ", std::string(22, 'a')},
                    HeadCase{"four-byte characters count once", "😀😀😀", "😀😀😀"},
                    HeadCase{"a line feed is one mark", "上\n下", "上⏎下"},
                    HeadCase{"CR LF and lone CR are one mark each", "a\r\nb\rc", "a⏎b⏎c"},
                    HeadCase{"marks are counted in the cut", std::string(21, 'a') + "\n\nb",
                             std::string(21, 'a') + "⏎"},
                    HeadCase{"empty", "", ""}));

// A panel is flagged by a listed id of the same kind and value.
struct FlagCase {
  const char* what;
  // JSON values, because the kind matters as well as the value: the text "3" and the number 3 must
  // not match each other, while 3.0 and 3 must.
  std::vector<nlohmann::json> listed;
  ScriptValue panel;
  bool flagged;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.what; }

class Flagging : public testing::TestWithParam<FlagCase> {};

TEST_P(Flagging, MarksTheLinesOfFlaggedPanels) {
  DialogueRows r = dialogue_rows({line(GetParam().panel, "セリフ")}, GetParam().listed, {}, std::nullopt);
  ASSERT_EQ(r.labels.size(), 1u);
  // `rfind` with position 0 can match only at the very start, so this asks whether the label
  // begins with the mark, not whether it contains it.
  EXPECT_EQ(r.labels[0].rfind(FLAG_MARK, 0) == 0, GetParam().flagged);
  EXPECT_EQ(r.first_flagged.has_value(), GetParam().flagged);
  // Holds for both outcomes: a flagged line is row 0 here, and with nothing flagged the selection
  // falls back to the first line.
  EXPECT_EQ(r.initial_line, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Ids, Flagging,
    testing::Values(FlagCase{"number and number", {1, 3}, std::int64_t{3}, true},
                    FlagCase{"text and text", {"3"}, std::string("3"), true},
                    FlagCase{"a listed text never flags a number", {"3"}, std::int64_t{3}, false},
                    FlagCase{"a listed number never flags a text", {3}, std::string("3"), false},
                    FlagCase{"numbers by value", {3.0}, std::int64_t{3}, true},
                    FlagCase{"nothing listed (or no page open)", {}, std::int64_t{3}, false}));

// ---- edit rows ------------------------------------------------------------------

// Script texts A and B; the records' texts in order.
const EditList kEdits = {
    edit_with(" A "),          // 0: a script line's text once trimmed
    edit_with("C"),            // 1: new
    edit_with(""),             // 2: empty
    edit_with(nullptr),        // 3: null
    edit_without_text(),       // 4: absent
    edit_with("C"),            // 5: an earlier edit's text
    edit_with("\u3000D\n"),    // 6: new once trimmed (the ideographic space too)
    edit_with(5),              // 7: not a text
    edit_with("b"),            // 8: differs in case only: new
};

TEST(DialogueRows, EditsListTheirDistinctTextsAfterTheScript) {
  // Of the nine records only 1, 6 and 8 get rows. Record 0 trims to the script's A, 5 repeats 1,
  // and 2, 3, 4 and 7 hold no usable text.
  DialogueRows r = dialogue_rows({line(std::int64_t{1}, "A"), line(std::int64_t{1}, "B")}, {}, kEdits, std::nullopt);
  EXPECT_THAT(r.labels, ElementsAre("\u3000コマ1｜A", "\u3000コマ1｜B", "✏️追加｜C", "✏️追加｜D", "✏️追加｜b"));
  // An edit row carries the record's index in the edit list, skipped records included: row 3
  // stands for record 6. Numbering the listed edits 0, 1, 2 instead would point a row at the wrong
  // record.
  EXPECT_EQ(r.rows, (Rows{{"script", 0}, {"script", 1}, {"edit", 1}, {"edit", 6}, {"edit", 8}}));
  EXPECT_EQ(r.initial_line, 0);
}

TEST(DialogueRows, EditTextsAreCutLikeScriptLines) {
  // The first text has 25 code points once its line feed is a mark, so the cut falls before ぬ and
  // the mark never shows.
  DialogueRows r = dialogue_rows({}, {}, {edit_with(k22 + "ぬ\nね"), edit_with("上\n下")}, std::nullopt);
  EXPECT_THAT(r.labels, ElementsAre("✏️追加｜" + k22, "✏️追加｜上⏎下"));
}

// The untrimmed head of a long edit equals a script line's head but not its
// text: both are listed.
TEST(DialogueRows, DuplicatesAreWholeTextsNotHeads) {
  DialogueRows r = dialogue_rows({line(std::int64_t{1}, k22 + "ぬ")}, {}, {edit_with(k22 + "ね")}, std::nullopt);
  // Compares rows rather than labels, since both labels end in the same 22 code points and could
  // not show which text was kept.
  EXPECT_EQ(r.rows, (Rows{{"script", 0}, {"edit", 0}}));
}

struct EditingCase {
  const char* what;
  // An index into `kEdits`, not a row number.
  std::optional<int> editing_idx;
  // The row in the combined list, where the script's A and B take rows 0 and 1. Record 1 is
  // therefore row 2 and record 6 row 3.
  std::optional<int> row;
};

void PrintTo(const EditingCase& c, std::ostream* os) { *os << c.what; }

class EditingRow : public testing::TestWithParam<EditingCase> {};

// A record that was left out of the list gives no row, even when another row shows the same text:
// record 5 does not borrow the row of record 1. An index past the end, such as 40 with nine
// records, also gives none.
TEST_P(EditingRow, IsTheRowOfTheRecordInEditModeIfItHasOne) {
  DialogueRows r =
      dialogue_rows({line(std::int64_t{1}, "A"), line(std::int64_t{1}, "B")}, {}, kEdits, GetParam().editing_idx);
  EXPECT_EQ(r.editing_row, GetParam().row);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EditingRow,
    testing::Values(EditingCase{"none in edit mode", std::nullopt, std::nullopt},
                    EditingCase{"its own row", 6, 3},
                    EditingCase{"the first of two equal texts", 1, 2},
                    EditingCase{"the second of two equal texts has no row", 5, std::nullopt},
                    EditingCase{"a text equal to a script line has no row", 0, std::nullopt},
                    EditingCase{"an empty text has no row", 2, std::nullopt},
                    EditingCase{"past the list", 40, std::nullopt}));

TEST(DialogueRows, WithoutScriptLinesNoLineIsSelected) {
  // Panel 3 is listed as flagged but has no line, so the listed id alone must not produce a
  // selection.
  DialogueRows none = dialogue_rows({}, {3}, {}, std::nullopt);
  EXPECT_TRUE(none.labels.empty());
  EXPECT_TRUE(none.rows.empty());
  EXPECT_EQ(none.initial_line, std::nullopt);

  DialogueRows edits_only = dialogue_rows({}, {}, {edit_with("C")}, 0);
  EXPECT_EQ(edits_only.rows, (Rows{{"edit", 0}}));
  // `initial_line` refers to script lines only. An edit row does exist at 0, and `editing_row`
  // finds it, yet it must not be taken as the line to select.
  EXPECT_EQ(edits_only.initial_line, std::nullopt);
  EXPECT_EQ(edits_only.editing_row, 0);
}

// ---- picking a line in bubble mode ----------------------------------------------

struct TypeCase {
  // Null and the empty string are separate inputs; both give the normal shape.
  std::optional<std::string> type;
  const char* shape;
  // Kept apart from the shape because an offscreen bubble is drawn with the normal one; the shape
  // alone could not tell the two types apart.
  bool offscreen;
};

// Quotes go around real strings only, so the empty type prints as a pair of quotes and cannot be
// confused with null.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << (c.type ? '"' + *c.type + '"' : "null"); }

class BubbleType : public testing::TestWithParam<TypeCase> {};

// Names match exactly, case included: "thought" gets the normal shape although "Thought" has its
// own. Unknown names such as "Whisper" fall back the same way instead of failing.
TEST_P(BubbleType, ChoosesTheShape) {
  EXPECT_EQ(shape_for_bubble_type(GetParam().type), GetParam().shape);
  EXPECT_EQ(is_offscreen(GetParam().type), GetParam().offscreen);
}

INSTANTIATE_TEST_SUITE_P(Types, BubbleType,
                         testing::Values(TypeCase{"Normal", "normal", false}, TypeCase{"Thought", "thought", false},
                                         TypeCase{"Shout", "shout", false},
                                         TypeCase{"Narration", "narration", false},
                                         TypeCase{"Offscreen", "normal", true},
                                         TypeCase{std::nullopt, "normal", false}, TypeCase{"", "normal", false},
                                         TypeCase{"thought", "normal", false},
                                         TypeCase{"Whisper", "normal", false}));

}  // namespace
