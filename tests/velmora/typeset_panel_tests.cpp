// The "6. 組版" panel on a copy of the sample folder: its controls start at the
// defaults, go into the next record, come back when a record is recalled, and
// are undone with their step.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sample_window.h"
#include "velmora/model/history.h"

using namespace velmora_test;
namespace ui = velmora::ui;

namespace {

// Drives the typesetting controls through the window model and compares the control values, the
// fake view's recorded state and the JSON record that on_apply leaves in page.edits. The usual
// path is to drag a box, set its text, set the controls and apply. The controls then go back to
// their defaults before a click inside the box, so what shows afterwards can only come from the
// record. The undo tests push their steps by hand. Tests that pick a font fill the choosers first,
// because a pick is a row number.
void tick_all(velmora::Orinaka& w) {
  w.set_control(ui::var_breaking, "1");
  w.set_control(ui::var_kinsoku, "1");
  w.set_control(ui::var_tcy_digits, "4");
  w.set_control(ui::var_tcy_marks, "1");
}

TEST_F(SampleWindowTest, ThePanelStartsAtTheDefaultsInBothModes) {
  EXPECT_TRUE(view.panels[ui::f_typeset]);
  EXPECT_EQ(w->control(ui::var_breaking), "0");
  EXPECT_EQ(w->control(ui::var_kinsoku), "0");
  EXPECT_EQ(w->control(ui::var_tcy_digits), "2");
  EXPECT_EQ(w->control(ui::var_tcy_marks), "0");
  // Checked again after the mode change, since the panel must stay shown in bubble mode too.
  bubble_mode();
  EXPECT_TRUE(view.panels[ui::f_typeset]);
  // A record made with the panel untouched holds none of its fields.
  drag(100, 1250, 400, 1450);
  set_text("今日も遅刻する");
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  for (const char* key : {"breaking", "kinsoku", "tcy_digits", "tcy_marks"})
    EXPECT_FALSE((*w->page.edits)[0]->contains(key)) << key;
}

// The control strings change form on the way into the record: "1" becomes "phrase" for breaking,
// "strong" for kinsoku and true for tcy_marks, while "4" becomes the number 4. Recall has to turn
// each of them back into the control's string.
TEST_F(SampleWindowTest, TheOptionsGoIntoTheRecordAndComeBackOnRecall) {
  drag(100, 1250, 300, 1450);
  set_text("今日も遅刻する100!?");
  tick_all(*w);
  w->on_typeset_change();
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  const velmora::Json& rec = *(*w->page.edits)[0];
  EXPECT_EQ(rec.at("breaking"), "phrase");
  EXPECT_EQ(rec.at("kinsoku"), "strong");
  EXPECT_EQ(rec.at("tcy_digits"), 4);
  EXPECT_EQ(rec.at("tcy_marks"), true);
  // No log line may say that the result can't be reproduced.
  for (const std::string& line : view.log) EXPECT_THAT(line, testing::Not(testing::HasSubstr("再現できません")));

  // Back to the defaults, then recall the record: the panel shows its options.
  for (const char* var : {ui::var_breaking, ui::var_kinsoku, ui::var_tcy_marks}) w->put_control(var, "0");
  w->put_control(ui::var_tcy_digits, "2");
  // The point is the middle of the dragged box (100 to 300 across, 1250 to 1450 down), so the
  // click opens record 0 for editing.
  click(200, 1350);
  ASSERT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(view.vars[ui::var_breaking], "1");
  EXPECT_EQ(view.vars[ui::var_kinsoku], "1");
  EXPECT_EQ(view.vars[ui::var_tcy_digits], "4");
  EXPECT_EQ(view.vars[ui::var_tcy_marks], "1");
}

// A push saves the panel as it stands at that moment. The digits go 2 (pushed), 4 (pushed), 3 (not
// pushed), so two undos show 4 and then 2, and two redos lead back through 4 to 3.
TEST_F(SampleWindowTest, UndoRestoresThePanel) {
  drag(100, 1250, 300, 1450);
  w->_push(velmora::TAG_APPLY);  // a step with the panel at its defaults
  tick_all(*w);
  w->_push(velmora::TAG_APPLY);  // and one with every option on
  w->put_control(ui::var_tcy_digits, "3");
  w->on_undo();
  EXPECT_EQ(w->control(ui::var_tcy_digits), "4");
  EXPECT_EQ(w->control(ui::var_breaking), "1");
  w->on_undo();
  EXPECT_EQ(w->control(ui::var_breaking), "0");
  EXPECT_EQ(w->control(ui::var_tcy_digits), "2");
  EXPECT_EQ(view.vars[ui::var_tcy_marks], "0");
  w->on_redo();
  EXPECT_EQ(w->control(ui::var_tcy_digits), "4");
  EXPECT_EQ(view.vars[ui::var_kinsoku], "1");
  // The 3 was set without a push of its own, so it can only return if the first undo kept the
  // state it left.
  w->on_redo();
  EXPECT_EQ(w->control(ui::var_tcy_digits), "3");
}

// The text holds a four-digit number and a "!?" pair, so both options have something to act on.
// They change together, so the image check shows that the lettering differs, not which option did
// it.
TEST_F(SampleWindowTest, ChangingAnOptionReLettersThePreview) {
  drag(100, 1250, 180, 1450);
  set_text("あと1000回!?");
  const raster::RgbImage before = w->compose();
  w->set_control(ui::var_tcy_digits, "4");
  w->set_control(ui::var_tcy_marks, "1");
  const size_t shown = view.shown.size();
  w->on_typeset_change();
  // The redraw may be waiting in the scheduler, so the queue has to run before the shown images
  // are counted.
  sched.run_all();
  EXPECT_GT(view.shown.size(), shown);  // the preview was drawn again
  EXPECT_FALSE(w->compose() == before);
}

// faces_lacking_vert gives 1 for this face and 0 for IPAexGothic, so it serves the vertical forms
// test as well as the fallback tests.
constexpr const char* kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Fills both font choosers with the test face and a symbol face.
void scan_fonts(velmora::Orinaka& w) {
  velmora::FontScanResult r;
  // The order fixes the row numbers used below. on_pick_font counts from 0 in this list, but the
  // fallback chooser has its "none" entry at row 0, so there IPAexGothic is 1 and Symbola is 2.
  r.fonts = {{"IPAexGothic", testing_support::kIpaexGothic, 0}, {"Symbola", kSymbola, 0}};
  w._fill_font_list(r);
}

TEST_F(SampleWindowTest, OutlineSpacingAndFallbackStartAtTheirDefaults) {
  EXPECT_EQ(w->control(ui::var_outline_width), "0");
  EXPECT_EQ(w->control(ui::var_outline_color), "#ffffff");
  EXPECT_EQ(w->control(ui::var_row_pitch), "1.0");
  EXPECT_EQ(w->control(ui::var_col_pitch), "1.13");
  EXPECT_EQ(w->control(ui::var_fallback_font), "（なし）");
  // The fallback reads "none" before the scan and must keep that choice once the rows exist, as
  // row 0.
  scan_fonts(*w);
  EXPECT_EQ(view.rows[ui::cmb_fallback_font], (std::vector<std::string>{"（なし）", "IPAexGothic", "Symbola"}));
  EXPECT_EQ(view.selected[ui::cmb_fallback_font], 0);
  drag(100, 1250, 400, 1450);
  set_text("今日も遅刻する");
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  for (const char* key : {"outline_width", "outline_color", "row_pitch", "col_pitch", "fallback_font_path",
                          "fallback_font_index"})
    EXPECT_FALSE((*w->page.edits)[0]->contains(key)) << key;
}

// The record holds values, not control text: "3" becomes 3, the colour becomes [0, 0, 0], "1.20"
// becomes 1.2 and the chosen fallback row becomes the font's path.
TEST_F(SampleWindowTest, OutlineSpacingAndFallbackGoIntoTheRecordAndComeBack) {
  scan_fonts(*w);
  drag(100, 1250, 300, 1450);
  set_text("今日も遅刻する💢");
  w->set_control(ui::var_outline_width, "3");
  // The fake dialog answers with colours queued beforehand, so the push must come before the pick.
  dialogs.colors.push_back(raster::Rgb{0, 0, 0});
  w->on_pick_outline_color();
  EXPECT_EQ(view.bg[ui::btn_outline_color], "#000000");
  w->set_control(ui::var_row_pitch, "1.20");
  w->set_control(ui::var_col_pitch, "1.5");
  w->on_pick_fallback_font(2);
  EXPECT_EQ(view.vars[ui::var_fallback_font], "Symbola");
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  const velmora::Json& rec = *(*w->page.edits)[0];
  EXPECT_EQ(rec.at("outline_width"), 3);
  EXPECT_EQ(rec.at("outline_color"), velmora::Json({0, 0, 0}));
  EXPECT_EQ(rec.at("row_pitch"), 1.2);
  EXPECT_EQ(rec.at("col_pitch"), 1.5);
  EXPECT_EQ(rec.at("fallback_font_path"), kSymbola);
  // Symbola has face index 0, which is left out of the record. An index of 1 is kept, as the test
  // of a missing fallback shows.
  EXPECT_FALSE(rec.contains("fallback_font_index"));
  for (const std::string& line : view.log) EXPECT_THAT(line, testing::Not(testing::HasSubstr("⚠️")));

  // Back to the defaults, then recall the record.
  w->put_control(ui::var_outline_width, "0");
  w->put_control(ui::var_row_pitch, "1.0");
  w->on_pick_fallback_font(0);
  EXPECT_EQ(view.vars[ui::var_fallback_font], "（なし）");
  // White again, so that the black after the click can only come from the record.
  dialogs.colors.push_back(raster::Rgb{255, 255, 255});
  w->on_pick_outline_color();
  click(200, 1350);
  ASSERT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(view.vars[ui::var_outline_width], "3");
  EXPECT_EQ(view.vars[ui::var_outline_color], "#000000");
  EXPECT_EQ(view.bg[ui::btn_outline_color], "#000000");
  // The record kept the number, not the typing, so "1.20" comes back as "1.2".
  EXPECT_EQ(view.vars[ui::var_row_pitch], "1.2");
  EXPECT_EQ(view.vars[ui::var_col_pitch], "1.5");
  EXPECT_EQ(view.vars[ui::var_fallback_font], "Symbola");
  EXPECT_EQ(view.selected[ui::cmb_fallback_font], 2);
  // Applied again unchanged, the options stay the same (the automatic size is the
  // one the preview found meanwhile).
  velmora::Json before = rec;
  // rec refers into page.edits, which this apply writes to, so the comparison needs the copy made
  // above.
  w->on_apply();
  velmora::Json again = *(*w->page.edits)[0];
  before.erase("size");
  again.erase("size");
  EXPECT_EQ(again, before);
}

TEST_F(SampleWindowTest, UndoRestoresTheOutlineColourAndTheFallback) {
  scan_fonts(*w);
  drag(100, 1250, 300, 1450);
  w->_push(velmora::TAG_APPLY);
  // In hex, 10, 20 and 30 are 0a, 14 and 1e, which gives the "#0a141e" expected below.
  dialogs.colors.push_back(raster::Rgb{10, 20, 30});
  w->on_pick_outline_color();
  w->on_pick_fallback_font(2);
  w->_push(velmora::TAG_APPLY);
  // This pick is not pushed, so the first undo leaves row 1 for the pushed row 2.
  w->on_pick_fallback_font(1);
  w->on_undo();
  EXPECT_EQ(view.vars[ui::var_fallback_font], "Symbola");
  EXPECT_EQ(view.vars[ui::var_outline_color], "#0a141e");
  w->on_undo();
  EXPECT_EQ(view.vars[ui::var_fallback_font], "（なし）");
  EXPECT_EQ(view.bg[ui::btn_outline_color], "#ffffff");
  w->on_redo();
  EXPECT_EQ(view.selected[ui::cmb_fallback_font], 2);
  EXPECT_EQ(view.bg[ui::btn_outline_color], "#0a141e");
}

// No entry in the filled list has the recorded path, so the shown name is made from the record:
// the file name, then "#1" for the face index.
TEST_F(SampleWindowTest, ARecordedFallbackThisMachineLacksShowsItsFileName) {
  scan_fonts(*w);
  drag(100, 1250, 300, 1450);
  set_text("あいう");
  w->on_apply();
  velmora::Json rec = *(*w->page.edits)[0];
  rec["fallback_font_path"] = "/elsewhere/Rare-Kanji.otf";
  rec["fallback_font_index"] = 1;
  (*w->page.edits)[0] = velmora::make_record(rec);
  click(200, 1350);
  ASSERT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(view.vars[ui::var_fallback_font], "Rare-Kanji.otf #1");
  // Applying again must keep the path and index though no row matches them, or an edit on this
  // machine would lose the recorded font.
  w->on_apply();
  EXPECT_EQ((*w->page.edits)[0]->at("fallback_font_path"), "/elsewhere/Rare-Kanji.otf");
  EXPECT_EQ((*w->page.edits)[0]->at("fallback_font_index"), 1);
}

// A ticked box goes into the record as a word, "font" for glyph_forms and "compact" for punct, and
// recall turns the word back into "1".
TEST_F(SampleWindowTest, FontFormsAndCompactPunctuationGoIntoTheRecordAndComeBack) {
  EXPECT_EQ(w->control(ui::var_glyph_forms), "0");
  EXPECT_EQ(w->control(ui::var_punct), "0");
  drag(100, 1250, 300, 1450);
  set_text("「待って」って、言ったのに。");
  w->set_control(ui::var_glyph_forms, "1");
  w->set_control(ui::var_punct, "1");
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  EXPECT_EQ((*w->page.edits)[0]->at("glyph_forms"), "font");
  EXPECT_EQ((*w->page.edits)[0]->at("punct"), "compact");
  w->put_control(ui::var_glyph_forms, "0");
  w->put_control(ui::var_punct, "0");
  click(200, 1350);
  ASSERT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(view.vars[ui::var_glyph_forms], "1");
  EXPECT_EQ(view.vars[ui::var_punct], "1");
}

TEST_F(SampleWindowTest, TheHintSaysWhenTheChosenFaceHasNoVerticalForms) {
  velmora::FontScanResult r;
  r.fonts = {{"IPAexGothic", testing_support::kIpaexGothic, 0}, {"Symbola", kSymbola, 0}};
  // The flags follow the order of the fonts and must be set before the list is filled, since the
  // row marks come from them.
  r.lacks_vert = velmora::faces_lacking_vert(r.fonts);
  EXPECT_EQ(r.lacks_vert, (std::vector<uint8_t>{0, 1}));
  w->_fill_font_list(r);
  // The chooser marks the face without them.
  EXPECT_EQ(view.rows[ui::cmb_font], (std::vector<std::string>{"IPAexGothic", std::string("Symbola") + velmora::NO_VERT_MARK}));
  EXPECT_EQ(view.text[ui::lbl_forms_hint], "");
  // Row 1 is Symbola, so the hint appears; going back to row 0 has to clear it.
  w->on_pick_font(1);
  EXPECT_EQ(view.text[ui::lbl_forms_hint], velmora::FORMS_HINT);
  w->on_pick_font(0);
  EXPECT_EQ(view.text[ui::lbl_forms_hint], "");
}

}  // namespace
