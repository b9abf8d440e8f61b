// Editing a region through the pointer and the keys, on a copy of the bundled
// sample folder: detecting a bubble, dragging rectangles and bubbles, the
// tail and the text area, nudging, applying, recalling and replacing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "typeset_bubbles/bubble_pick.h"
#include "velmora/model/ui_names.h"
#include "sample_window.h"

using namespace velmora_test;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::TempDir;
using velmora::RegionKind;

namespace {

TEST_F(SampleWindowTest, AClickDetectsTheBubbleAndItsLetteringBox) {
  const auto pick = typeset::bubble_mask_at(w->images.committed, 1030, 700);
  ASSERT_TRUE(pick.mask) << pick.reason;
  size_t mark = view.log.size();
  click(1030, 700);
  ASSERT_TRUE(w->page.region);
  const velmora::Region& r = *w->page.region;
  EXPECT_EQ(r.kind, RegionKind::Text);
  EXPECT_EQ(r.mode, velmora::SelMode::Detect);
  ASSERT_TRUE(r.mask);
  EXPECT_EQ(*r.mask, *pick.mask);
  // The lettering box lies inside the bubble's interior.
  EXPECT_GE(r.box.x, pick.bounds.x0);
  EXPECT_LE(r.box.x + r.box.w, pick.bounds.x1);
  EXPECT_GT(r.box.w, 60);
  EXPECT_GT(r.box.h, 150);
  const std::string size = std::to_string(pick.bounds.width()) + "×" + std::to_string(pick.bounds.height());
  EXPECT_THAT(view.log_since(mark),
              testing::ElementsAre("🎯 フキダシを検出: " + size + " px → 流し込み枠 " + std::to_string(r.box.w) + "×" +
                                   std::to_string(r.box.h) + "／塗る色 (255, 255, 255)"));
  EXPECT_EQ(w->hist.history.size(), 1u);  // one undo step: the selection
  EXPECT_EQ(view.focused, velmora::ui::canvas);
  // The preview paints the interior over: the wrong lettering is gone.
  const raster::Rgb white{255, 255, 255};
  EXPECT_GT(testing_support::count_not(w->images.committed, white, r.box.x, r.box.y, r.box.x + r.box.w, r.box.y + r.box.h), 100);
  EXPECT_EQ(testing_support::count_not(w->compose(), white, r.box.x, r.box.y, r.box.x + r.box.w, r.box.y + r.box.h), 0);
}

TEST_F(SampleWindowTest, AClickOnNothingLightSaysWhyAndChangesNothing) {
  size_t mark = view.log.size();
  click(62, 62);  // the panel's border line
  EXPECT_FALSE(w->page.region);
  EXPECT_THAT(view.log_since(mark), testing::ElementsAre(StartsWith("⚠️ ")));
  EXPECT_TRUE(w->hist.history.empty());
}

TEST_F(SampleWindowTest, DraggedRectanglesTooSmallCutToThePageOrRecallingARecord) {
  size_t mark = view.log.size();
  drag(200, 1250, 211, 1290);  // 11 x 40
  EXPECT_THAT(view.log_since(mark), testing::ElementsAre("⚠️ 範囲が小さすぎます"));
  EXPECT_FALSE(w->page.region);

  drag(1200, 300, 1300, 400);  // runs past the right edge
  ASSERT_TRUE(w->page.region);
  EXPECT_EQ(w->page.region->box, (raster::BoxI{1200, 300, 40, 100}));
  EXPECT_THAT(view.log.back(), StartsWith("⬛ 四角を指定: 40×100 px／塗る色 ("));

  drag(1300, 300, 1400, 400);  // wholly right of the page: nothing of it is on the page
  EXPECT_EQ(view.log.back(), "⚠️ 範囲が小さすぎます");
  EXPECT_EQ(w->page.region->box, (raster::BoxI{1200, 300, 40, 100}));

  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 1u);
  drag(1205, 320, 1235, 380);  // its centre lies in the applied record
  EXPECT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(view.text[velmora::ui::btn_apply], "✅ 置き換え");
  EXPECT_EQ(view.log.back(), "✏️ 1件目を呼び出しました。直して「✅ 適用」で置き換わります");
  EXPECT_EQ(w->page.region->box, (raster::BoxI{1200, 300, 40, 100}));
}

TEST_F(SampleWindowTest, APlacedBubbleGetsItsDefaultTailWhichDragsToTheSpeaker) {
  bubble_mode();
  size_t mark = view.log.size();
  drag(100, 1250, 400, 1450);
  ASSERT_TRUE(w->page.region);
  const velmora::Region r = *w->page.region;
  EXPECT_EQ(r.kind, RegionKind::Bubble);
  EXPECT_EQ(r.box, (raster::BoxI{100, 1250, 300, 200}));
  EXPECT_EQ(r.tail, (velmora::PointI{250, 1540}));  // 1450 + max(24, 0.45 x 200)
  EXPECT_GE(r.seed, 0);
  EXPECT_LE(r.seed, 1000000);
  EXPECT_THAT(view.log_since(mark),
              testing::ElementsAre("💬 ⬭ 楕円 を置きました（300×200 px）／△を引っぱって話者へ向けてください"));
  ASSERT_TRUE(w->page.bubble._last_text_box);

  const size_t steps = w->hist.history.size();
  drag(250, 1540, 600, 1500);
  EXPECT_EQ(w->page.region->tail, (velmora::PointI{600, 1500}));
  EXPECT_EQ(w->page.region->box, r.box);
  EXPECT_EQ(w->hist.history.size(), steps + 1);
  // A move that ends where it began adds no step.
  drag(200, 1300, 200, 1300);
  EXPECT_EQ(w->hist.history.size(), steps + 1);
}

TEST_F(SampleWindowTest, AnAltDragMovesTheTextAreaRelativeToTheBubble) {
  bubble_mode();
  drag(100, 1250, 500, 1550);
  ASSERT_TRUE(w->page.bubble._last_text_box);
  const raster::BoxI tb = *w->page.bubble._last_text_box;
  const int cx = tb.x + tb.w / 2, cy = tb.y + tb.h / 2;
  const size_t steps = w->hist.history.size();
  press(cx, cy, true);
  motion(cx + 20, cy + 10);
  EXPECT_EQ(w->bubble.layout.text_dx, 20);
  EXPECT_EQ(w->bubble.layout.text_dy, 10);
  EXPECT_EQ(view.text[velmora::ui::lbl_tinfo], "広さ 1.00×1.00　ずれ +20,+10");
  ASSERT_EQ(sched.jobs.size(), 1u);  // one render pending, 60 ms off
  EXPECT_EQ(sched.jobs.begin()->second.ms, 60);
  release(cx + 20, cy + 10);
  EXPECT_EQ(w->hist.history.size(), steps + 1);
  EXPECT_EQ(*w->page.bubble._last_text_box, (raster::BoxI{tb.x + 20, tb.y + 10, tb.w, tb.h}));

  // An Alt press away from the text area only says where it works.
  press(120, 1260, true);
  EXPECT_EQ(view.log.back(), "（Alt＋ドラッグは、フキダシを置いたときの緑の文字エリアの上で使ってください）");
  EXPECT_FALSE(w->page._drag);
}

TEST_F(SampleWindowTest, ArrowKeysBelongToATextBoxListOrEntryWithTheFocus) {
  drag(200, 1250, 300, 1350);
  const raster::BoxI box = w->page.region->box;
  for (const char* focus : {"Text", "Listbox", "Entry", "TCombobox"}) {
    EXPECT_FALSE(w->nudge(1, 0, false, focus)) << focus;
    EXPECT_EQ(w->page.region->box, box) << focus;
  }
  const size_t steps = w->hist.history.size();
  EXPECT_TRUE(w->nudge(1, 0, false, "Canvas"));
  EXPECT_TRUE(w->nudge(0, 1, false, "Spinbox"));
  EXPECT_TRUE(w->nudge(-200, -200, true, "Canvas"));  // Shift: the size, down to 12
  EXPECT_EQ(w->page.region->box, (raster::BoxI{box.x + 1, box.y + 1, 12, 12}));
  EXPECT_EQ(w->hist.history.size(), steps + 1);  // a run of arrows is one step
}

TEST_F(SampleWindowTest, ADoubleClickInsideTheRegionAppliesIt) {
  click(1030, 700);
  ASSERT_TRUE(w->page.region);
  const raster::BoxI box = w->page.region->box;
  auto [x, y] = at(box.x + 5, box.y + 5);
  w->on_double(x, y);
  w->on_release(x, y);  // the double click's own release does nothing more
  ASSERT_EQ(w->page.edits->size(), 1u);
  EXPECT_EQ(view.log.back(), "✅ 適用しました（編集 1件目）");
  EXPECT_FALSE(w->page.region);
  EXPECT_TRUE(w->page.dirty);
  EXPECT_EQ(w->records.unsaved_pages, std::set<int>{2});
  EXPECT_EQ(view.text[velmora::ui::lbl_page], "1 / 2　🚨 P002.jpg　✏️1件");
  const velmora::Json& rec = *w->page.edits->front();
  EXPECT_EQ(rec.at("kind"), "text");
  EXPECT_EQ(rec.at("mode"), "detect");
  EXPECT_TRUE(rec.at("mask_png").is_string());
  // The page is the replay: the bubble's old lettering is painted over.
  const raster::BoxI b = box;
  EXPECT_EQ(testing_support::count_not(w->images.committed, {255, 255, 255}, b.x, b.y, b.x + b.w, b.y + b.h), 0);

  click(1030, 700);  // above the record's lettering box: the bubble is detected again
  ASSERT_TRUE(w->page.region);
  auto [ox, oy] = at(20, 20);
  w->on_double(ox, oy);
  EXPECT_EQ(view.log.back(), "（確定するときは、編集中の枠の中をダブルクリックしてください）");
}

TEST_F(SampleWindowTest, RecallingAndReplacingKeepsTheCountAndThePosition) {
  drag(100, 1250, 200, 1350);
  w->on_apply();
  drag(300, 1250, 400, 1350);
  set_text("二つ目");
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 2u);
  const velmora::EditRecord second = (*w->page.edits)[1];

  click(150, 1300);  // inside the first record's box
  EXPECT_EQ(w->page.editing_idx, 0);
  EXPECT_EQ(current_text(), "");
  set_text("直した");
  w->on_apply();
  ASSERT_EQ(w->page.edits->size(), 2u);
  EXPECT_EQ((*w->page.edits)[0]->at("text"), "直した");
  EXPECT_EQ((*w->page.edits)[1], second);  // the other record is the same object
  EXPECT_EQ(view.log.back(), "✅ 1件目を置き換えました");
  EXPECT_EQ(view.text[velmora::ui::btn_apply], "✅ 適用");
  EXPECT_FALSE(w->page.editing_idx);
}

TEST_F(SampleWindowTest, TypingReletteresWithoutRebuildingTheBubble) {
  bubble_mode();
  drag(100, 1250, 500, 1550);
  const std::string key = *w->page.bubble._built_key;
  const raster::RgbImage before = w->compose();
  set_text("こんにちは");
  const raster::RgbImage& after = w->compose();
  EXPECT_EQ(*w->page.bubble._built_key, key);
  const raster::BoxI tb = *w->page.bubble._last_text_box;
  int outside = 0, inside = 0;
  for (int y = 1200; y < 1600; ++y)
    for (int x = 80; x < 560; ++x) {
      const bool differs = std::memcmp(before.at(x, y), after.at(x, y), 3) != 0;
      const bool in_box = x >= tb.x - 40 && x < tb.x + tb.w + 40 && y >= tb.y - 40 && y < tb.y + tb.h + 40;
      (in_box ? inside : outside) += differs;
    }
  EXPECT_GT(inside, 100);  // the lettering
  EXPECT_EQ(outside, 0);   // and nothing else
  EXPECT_GT(std::stoi(view.vars[velmora::ui::var_size]), 20);  // the fitted size shows in the field

  w->nudge(1, 0, false, "Canvas");
  EXPECT_NE(*w->page.bubble._built_key, key);  // a moved box is a new bubble
}

TEST_F(SampleWindowTest, DefaultTailBelowTheCentreKeptOnThePage) {
  EXPECT_EQ(w->_default_tail({100, 100, 300, 200}), (velmora::PointI{250, 390}));
  EXPECT_EQ(w->_default_tail({100, 100, 300, 40}), (velmora::PointI{250, 164}));  // at least 24 below
  EXPECT_EQ(w->_default_tail({100, 1600, 301, 150}), (velmora::PointI{250, 1750}));  // page height 1754 - 4
}

}  // namespace
