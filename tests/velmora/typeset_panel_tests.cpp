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
  for (const std::string& line : view.log) EXPECT_THAT(line, testing::Not(testing::HasSubstr("再現できません")));

  // Back to the defaults, then recall the record: the panel shows its options.
  for (const char* var : {ui::var_breaking, ui::var_kinsoku, ui::var_tcy_marks}) w->put_control(var, "0");
  w->put_control(ui::var_tcy_digits, "2");
  click(200, 1350);
  ASSERT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(view.vars[ui::var_breaking], "1");
  EXPECT_EQ(view.vars[ui::var_kinsoku], "1");
  EXPECT_EQ(view.vars[ui::var_tcy_digits], "4");
  EXPECT_EQ(view.vars[ui::var_tcy_marks], "1");
}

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
  w->on_redo();
  EXPECT_EQ(w->control(ui::var_tcy_digits), "3");
}

TEST_F(SampleWindowTest, ChangingAnOptionReLettersThePreview) {
  drag(100, 1250, 180, 1450);
  set_text("あと1000回!?");
  const raster::RgbImage before = w->compose();
  w->set_control(ui::var_tcy_digits, "4");
  w->set_control(ui::var_tcy_marks, "1");
  const size_t shown = view.shown.size();
  w->on_typeset_change();
  sched.run_all();
  EXPECT_GT(view.shown.size(), shown);  // the preview was drawn again
  EXPECT_FALSE(w->compose() == before);
}

}  // namespace
