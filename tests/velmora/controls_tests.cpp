// The controls around the region, on a copy of the sample folder: modes and
// the shape panel, undo and redo, the dialogue list, colours and fonts.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sample_window.h"
#include "velmora/model/history.h"

using namespace velmora_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;
using velmora::RegionKind;
namespace ui = velmora::ui;

namespace {

// These tests play the user's part: they put a value into a control, call the handler that goes
// with it, and then read the fake view, the page, the style and the history. Setting a control and
// running its handler are separate steps here, and one test uses the gap to build a ticked box
// whose handler has not run. Many handlers also change the undo history, so several tests compare
// its length before and after. The two font scan tests at the end build their own window, because
// the font functions must be replaced before it starts.
class ControlsTest : public SampleWindowTest {
 protected:
  void select_shape(const char* shape) {
    w->set_control(ui::var_shape, shape);
    w->on_shape_change();
  }
  // The bubble mode must be on first, since the same kind of drag in the fixing mode makes a
  // region that is not a bubble.
  void place_bubble() { drag(100, 1250, 400, 1450); }
  // Rows 0 to 4 are the page's dialogue lines, and rows for applied edits follow from 5 on. The
  // row is selected first because the handler takes no argument.
  void pick_row(int row) {
    view.selected[ui::lst_texts] = row;
    w->on_pick_text();
  }
};

// ---- modes and the shape panel ----------------------------------------------------

TEST_F(ControlsTest, SwitchingTheModeDropsARegionThatDoesNotFitAndShowsItsPanels) {
  // The window starts in the fixing mode, so this drag makes a region that the switch to bubbles
  // has to drop.
  drag(200, 1250, 300, 1350);
  ASSERT_TRUE(w->page.region);
  EXPECT_TRUE(view.panels[ui::f_erase]);
  bubble_mode();
  EXPECT_FALSE(w->page.region);
  EXPECT_TRUE(view.panels[ui::f_shape]);
  EXPECT_FALSE(view.panels[ui::f_erase]);
  EXPECT_TRUE(view.panels[ui::f_textarea]);
  EXPECT_EQ(view.text[ui::lbl_mode_badge], "💬 フキダシを置く（ドラッグ）");
  EXPECT_EQ(view.bg[ui::lbl_mode_badge], "#ebe1fc");
  EXPECT_EQ(view.fg[ui::lbl_hint], "#7c3aed");
  EXPECT_EQ(view.log.back(), velmora::MODES[1].hint);
  // A bubble does not fit the fixing mode either.
  place_bubble();
  ASSERT_TRUE(w->page.region);
  w->set_control(ui::var_mode, velmora::MODE_FIX);
  w->on_mode_change();
  EXPECT_FALSE(w->page.region);
  EXPECT_EQ(view.bg[ui::lbl_mode_badge], velmora::Orinaka::_tint("#1d4ed8"));
  // The expected tint fits a mix of 15% of the colour with 85% white: for red, 1d is 29 and 255 -
  // 0.15 * 226 is about 221, which is dd.
  EXPECT_EQ(velmora::Orinaka::_tint("#1d4ed8"), "#dde4f9");
}

// There is neither a region nor the bubble mode here, so the shape handler has to update the panel
// and the layout by itself.
TEST_F(ControlsTest, NormalToThoughtTakesTheCloudsTailAndTextScale) {
  select_shape("normal");
  w->set_control(ui::var_tail, "0");
  // All four values differ from the thought shape's 1.05, 1.05, 0, 0, so a value carried over from
  // the old shape would be caught.
  w->_set_text_layout(1.4, 0.9, 12, -7);
  select_shape("thought");
  EXPECT_EQ(view.vars[ui::var_tailstyle], "bubbles");
  EXPECT_EQ(view.vars[ui::var_tail], "1");
  EXPECT_EQ(w->bubble.layout, (velmora::TextLayout{1.05, 1.05, 0, 0}));
  EXPECT_EQ(view.vars[ui::var_adj], "0.105");
  EXPECT_TRUE(view.enabled[ui::sp_count]);
  select_shape("narration");  // square corners and no tail by default in the editor
  EXPECT_EQ(view.vars[ui::var_adj], "0");
  EXPECT_EQ(view.vars[ui::var_tail], "0");
  EXPECT_FALSE(view.enabled[ui::sp_count]);
}

TEST_F(ControlsTest, ACountOfZeroIsAutomaticAndSevenDrawsSevenLobes) {
  bubble_mode();
  select_shape("thought");
  place_bubble();
  // This picture with the automatic count is kept, so that the one with seven lobes can be shown
  // to differ and not merely its record.
  const raster::RgbImage automatic = w->compose();
  EXPECT_EQ(w->_record_from_ui().at("lobes"), 0);
  w->set_control(ui::var_count, "7");
  w->on_shape_param();
  // The count is stored under the shape's own name, which is how it outlives the region that
  // on_apply closes below.
  EXPECT_EQ(w->bubble.shape_mem.at("thought").at("lobes"), 7);
  EXPECT_EQ(w->_record_from_ui().at("lobes"), 7);
  EXPECT_NE(w->compose(), automatic);
  // The memory serves the next bubble of the shape.
  w->on_apply();
  place_bubble();
  EXPECT_EQ(w->_record_from_ui().at("lobes"), 7);
}

TEST_F(ControlsTest, TheTailBoxGivesOrForgetsTheTip) {
  bubble_mode();
  place_bubble();
  ASSERT_TRUE(w->page.region->tail);
  w->set_control(ui::var_tail, "0");
  w->on_tail_toggle();
  EXPECT_FALSE(w->page.region->tail);
  EXPECT_TRUE(w->_record_from_ui().at("tail").is_null());
  w->set_control(ui::var_tail, "1");
  w->on_tail_toggle();
  // Unticking discards the tip instead of hiding it, so ticking again computes a new one from the
  // region's box.
  EXPECT_EQ(w->page.region->tail, w->_default_tail(w->page.region->box));
}

// ---- undo and redo ---------------------------------------------------------------

TEST_F(ControlsTest, TwoHundredStepsAreKept) {
  // One push more than the limit: the history stays at 200, so one step has been dropped.
  for (int i = 0; i < 201; ++i) w->_push(velmora::TAG_APPLY);
  EXPECT_EQ(w->hist.history.size(), 200u);
  EXPECT_TRUE(view.enabled[ui::btn_undo]);
  for (int i = 0; i < 200; ++i) w->on_undo();
  EXPECT_THAT(view.log.back(), StartsWith("↩️ ひとつ戻しました（あと 0回戻せます"));
  EXPECT_FALSE(view.enabled[ui::btn_undo]);
  // An undo on an empty history only logs that nothing is left.
  w->on_undo();
  EXPECT_EQ(view.log.back(), "（これ以上戻せません）");
}

TEST_F(ControlsTest, TypingIsOneStepUndoneToTheTextBeforeTheFirstKey) {
  set_text("前の文");
  for (const char* typed : {"前の文あ", "前の文あい", "前の文あいう"}) {
    // The handler stores the state as it is when called, so it must run before set_text. Only the
    // first of the three calls adds a step, and that step holds the text without any of the typed
    // characters.
    w->on_dialogue_key();  // before the key takes effect
    set_text(typed);
  }
  EXPECT_EQ(w->hist.history.size(), 1u);
  w->on_undo();
  EXPECT_EQ(view.content[ui::txt_dialogue], "前の文");
  EXPECT_TRUE(w->page.dirty);
  w->on_redo();
  // The redo returns to the full typed text, so the undo must have stored the current state before
  // it replaced it.
  EXPECT_EQ(view.content[ui::txt_dialogue], "前の文あいう");
  EXPECT_THAT(view.log.back(), StartsWith("↪️ ひとつやり直しました（あと 0回やり直せます"));
  w->on_redo();
  EXPECT_EQ(view.log.back(), "（これ以上やり直せません）");
}

TEST_F(ControlsTest, ArrowsTypingArrowsMakeThreeSteps) {
  drag(200, 1250, 300, 1350);
  // The count is taken after the drag, so that any step the drag adds is left out.
  const size_t before = w->hist.history.size();
  w->nudge(1, 0, false, "Canvas");
  w->nudge(0, 1, true, "Canvas");  // Shift too: the same run
  w->on_dialogue_key();
  set_text("あ");
  w->on_dialogue_key();
  // These arrows start a new step although they match the first run, because the typing between
  // them ended that run. The second on_dialogue_key call joined the typing, which gives 1 + 1 + 1.
  w->nudge(1, 0, false, "Canvas");
  EXPECT_EQ(w->hist.history.size(), before + 3);
}

TEST_F(ControlsTest, UndoingAnApplyBringsTheRegionBack) {
  drag(200, 1250, 300, 1350);
  const raster::BoxI box = w->page.region->box;
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  ASSERT_FALSE(w->page.region);
  // The step stored by the apply holds the state just before it, with the region open and no edit,
  // so a single undo both removes the edit and reopens the box.
  w->on_undo();
  EXPECT_TRUE(w->page.edits->empty());
  ASSERT_TRUE(w->page.region);
  EXPECT_EQ(w->page.region->box, box);
  EXPECT_EQ(view.text[ui::btn_apply], velmora::APPLY_LABEL);
  EXPECT_THAT(view.log.back(), HasSubstr("確定済み 0件"));
  w->on_redo();
  EXPECT_EQ(w->page.edits->size(), 1u);
  EXPECT_FALSE(w->page.region);
}

TEST_F(ControlsTest, AColourChangeIsUndoneWithItsStepButAFontChangeIsNot) {
  w->style.fonts = {{"IPAex", testing_support::kIpaexGothic, 0}, {"Noto", testing_support::kNotoSansCjk, 1}};
  drag(200, 1250, 300, 1350);
  w->nudge(1, 0, false, "Canvas");
  // The fake chooser answers from this list, so no real dialog opens.
  dialogs.colors = {raster::Rgb{0, 0, 200}};
  w->on_pick_color();
  w->on_pick_font(1);
  EXPECT_EQ(view.log.back(), "🅰 書体: Noto");
  w->on_undo();
  EXPECT_EQ(w->style.text_color, (raster::Rgb{20, 20, 20}));
  // The undo restores the colour 20,20,20 but leaves both the font path and the index as picked,
  // so a font choice survives any step back.
  EXPECT_EQ(w->style.font_path, testing_support::kNotoSansCjk);
  EXPECT_EQ(w->style.font_index, 1);
}

TEST_F(ControlsTest, TheUndoKeysBelongToTheDialogueBoxWhileItHasTheFocus) {
  w->_push(velmora::TAG_APPLY);
  // The argument says whether the dialogue box has the focus. With it the handler returns false
  // and leaves the history alone; otherwise it returns true and undoes a step.
  EXPECT_FALSE(w->_on_undo_key(true));
  EXPECT_EQ(w->hist.history.size(), 1u);
  EXPECT_TRUE(w->_on_undo_key(false));
  EXPECT_TRUE(w->hist.history.empty());
  EXPECT_FALSE(w->_on_redo_key(true));
  EXPECT_TRUE(w->_on_redo_key(false));
  EXPECT_EQ(w->hist.history.size(), 1u);
}

// ---- the dialogue list ---------------------------------------------------------------

TEST_F(ControlsTest, APageOpensOnItsFirstFlaggedLine) {
  EXPECT_THAT(view.rows[ui::lst_texts],
              ElementsAre("\u3000コマ1｜先生、教室の鍵を知りませんか？", "🚨コマ2｜鍵は昨日ここに置いたはず…",
                          "🚨コマ3｜探すしかないか", "\u3000コマ4｜手分けしよう！", "\u3000コマ4｜任せて"));
  // Row 1 is the first line marked with 🚨; row 0 is not flagged and is passed over.
  EXPECT_EQ(view.selected[ui::lst_texts], 1);
  bubble_mode();
  w->load_target(0);  // opened again, in the bubble mode: the text, not the shape
  EXPECT_EQ(view.content[ui::txt_dialogue], "鍵は昨日ここに置いたはず…");
  // Picking this same line by hand in the bubble mode would choose "normal", as the next test
  // shows, so "oval" proves that loading a page skips the choice of shape.
  EXPECT_EQ(w->control(ui::var_shape), "oval");
}

TEST_F(ControlsTest, PickingLinesInTheBubbleModeChoosesTheirShape) {
  bubble_mode();
  place_bubble();
  w->set_control(ui::var_tail, "0");
  w->on_tail_toggle();
  // The toggle handler is left out on purpose: calling it would create the tip at once, and the
  // pick below could not be seen to do it.
  w->set_control(ui::var_tail, "1");  // ticked, but the bubble has no tip yet
  pick_row(2);                         // 探すしかないか, Thought
  EXPECT_EQ(w->control(ui::var_shape), "thought");
  EXPECT_EQ(w->control(ui::var_tailstyle), "bubbles");
  EXPECT_EQ(view.content[ui::txt_dialogue], "探すしかないか");
  EXPECT_EQ(w->page.region->tail, w->_default_tail(w->page.region->box));
  // The mark limits the check to lines logged by the next pick.
  const size_t mark = view.log.size();
  pick_row(1);  // Offscreen
  EXPECT_EQ(w->control(ui::var_shape), "normal");
  EXPECT_THAT(view.log_since(mark), testing::Contains("ℹ️ 画面外の声です。尻尾はコマの外へ長めに伸ばしてください"));
  // In the fixing mode a line changes only the text.
  w->set_control(ui::var_mode, velmora::MODE_FIX);
  w->on_mode_change();
  pick_row(2);
  // Row 2 gave "thought" in the bubble mode, so the unchanged "normal" shows that the shape was
  // left alone.
  EXPECT_EQ(w->control(ui::var_shape), "normal");
}

TEST_F(ControlsTest, PickingAnEditRowRecallsItAsOneStep) {
  drag(200, 1250, 300, 1350);
  set_text("新しいせりふ");
  w->on_apply();
  ASSERT_EQ(view.rows[ui::lst_texts].back(), "✏️追加｜新しいせりふ");
  const size_t steps = w->hist.history.size();
  // Five dialogue lines come first, so row 5 is the first edit, index 0.
  pick_row(5);
  EXPECT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(w->hist.history.size(), steps + 1);
  EXPECT_EQ(view.selected[ui::lst_texts], 5);
  w->on_undo();
  EXPECT_FALSE(w->page.editing_idx);
  EXPECT_FALSE(w->page.region);
}

// ---- colours and fonts ---------------------------------------------------------------

TEST_F(ControlsTest, PickingAnEraseColourUnticksAutomatic) {
  drag(200, 1250, 300, 1350);
  EXPECT_THAT(view.text[ui::lbl_erase], StartsWith("自動 "));
  dialogs.colors = {raster::Rgb{250, 240, 10}};
  w->on_pick_erase();
  EXPECT_EQ(w->control(ui::var_autofill), "0");
  EXPECT_EQ(view.text[ui::lbl_erase], "手動 250,240,10");
  // The button shows the colour in hex: 250 is fa, 240 is f0 and 10 is 0a.
  EXPECT_EQ(view.bg[ui::btn_erase], "#faf00a");
  EXPECT_EQ(w->_record_from_ui().at("erase"), velmora::Json::array({250, 240, 10}));
  // Ticked again: sampled from the page at once.
  w->set_control(ui::var_autofill, "1");
  w->on_autofill_toggle();
  EXPECT_THAT(view.text[ui::lbl_erase], StartsWith("自動 "));
  EXPECT_NE(w->style.erase_color, (raster::Rgb{250, 240, 10}));
  // A cancelled chooser changes nothing.
  w->on_pick_color();
  EXPECT_EQ(w->style.text_color, (raster::Rgb{20, 20, 20}));
}

// The font scan's result, once it has come through the queue.
void wait_for_fonts(FakeScheduler& sched, const FakeView& view) {
  // The scan's result arrives through scheduled jobs, so they are run on each pass, with a 5 ms
  // pause to let the scan go on. 500 passes allow at least 2.5 seconds. FAIL only leaves this
  // helper, so the calling test goes on to its own checks.
  for (int i = 0; i < 500; ++i) {
    sched.run_all();
    for (const auto& line : view.log)
      if (line.rfind("🅰 この環境で", 0) == 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  FAIL() << "the font list never came";
}

TEST_F(WindowTest, TheFontScanFillsTheChooserAndSelectsTheCurrentFont) {
  w = std::make_unique<velmora::Orinaka>(view, dialogs, sched, velmora::CommandLine{}, settings_path());
  // The default is the second entry of the list below, so a selection of 1 cannot come from simply
  // taking the first row.
  w->find_default_font = [] { return std::string(testing_support::kNotoSansCjk); };
  w->font_lister = [] {
    return std::vector<typeset::FontEntry>{{"IPAex", testing_support::kIpaexGothic, 0},
                                           {"Noto JP", testing_support::kNotoSansCjk, 0}};
  };
  w->start();
  wait_for_fonts(sched, view);
  EXPECT_THAT(view.rows[ui::cmb_font], ElementsAre("IPAex", "Noto JP"));
  EXPECT_EQ(view.selected[ui::cmb_font], 1);
  EXPECT_EQ(view.log.back(), "🅰 この環境で使える日本語フォント 2種を読み込みました");
  EXPECT_TRUE(sched.jobs.empty());  // no further polls
}

TEST_F(WindowTest, AFailingFontScanLogsWhyAndLeavesTheCurrentFont) {
  w = std::make_unique<velmora::Orinaka>(view, dialogs, sched, velmora::CommandLine{}, settings_path());
  w->find_default_font = [] { return std::string(testing_support::kIpaexGothic); };
  // The exception must not escape the scan. Its message is logged, and the summary line that
  // wait_for_fonts looks for still has to come.
  w->font_lister = []() -> std::vector<typeset::FontEntry> { throw std::runtime_error("fc-list が動きません"); };
  w->start();
  wait_for_fonts(sched, view);
  EXPECT_THAT(view.log, testing::Contains("⚠️ フォント一覧を作れませんでした: fc-list が動きません"));
  // With no list, the chooser holds one row, the file name of the current font.
  EXPECT_THAT(view.rows[ui::cmb_font], ElementsAre("ipaexg.ttf"));
  EXPECT_EQ(w->style.font_path, testing_support::kIpaexGothic);
}

}  // namespace
