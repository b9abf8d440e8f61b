// The page canvas: fitting, fixed zooms, placement, pointer mapping, readouts, overlay.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "velmora/model/view_math.h"
#include "window_fixture.h"

using namespace velmora_test;
using testing_support::TempDir;

namespace {

// These tests open a page on a fake view with a fixed canvas size and compare what the window
// asked the view to show with numbers worked out by hand. A fit takes the smaller of the width and
// height ratios, and the scaled picture is then centred, with an offset of 0 on an axis where it
// is larger than the canvas. Pointer mapping and the overlay reuse that zoom and offset, so a
// wrong placement also shows in them. The last two tests call the overlay and readout functions
// without a window.
class CanvasTest : public WindowTest {
 protected:
  TempDir dir;
  // Opens a folder whose only page is w x h on an 800 x 600 canvas.
  void open_page_of(int pw, int ph) {
    // Two equal pages are written so that a test can step to the second with go(1) and still
    // expect the same fit.
    write_page(dir / "P001.png", pw, ph);
    write_page(dir / "P002.png", pw, ph);
    // The size must be set before the folder opens, because opening already fits the page to it.
    view.size = {800, 600};
    open_dir(dir.path());
  }
  // At least one picture must have been shown, since back() on an empty list is undefined.
  const FakeView::Shown& last() const { return view.shown.back(); }
};

// The ratios are 800/1000 = 0.8 and 600/2000 = 0.3, so the height decides. The 300 pixel width
// leaves (800 - 300) / 2 = 250 on the left.
TEST_F(CanvasTest, FitsATallPageAndCentresIt) {
  open_page_of(1000, 2000);
  EXPECT_DOUBLE_EQ(w->canvas.zoom, 0.3);
  EXPECT_EQ(last().w, 300);
  EXPECT_EQ(last().h, 600);
  EXPECT_EQ(last().ox, 250);
  EXPECT_EQ(last().oy, 0);
  EXPECT_EQ(last().sw, 800);
  EXPECT_EQ(last().sh, 600);
  EXPECT_EQ(view.text["lbl_zoom"], "30%  (1000x2000)");
}

TEST_F(CanvasTest, HundredPercentFillsTheScrollRegionAndMapsThePointer) {
  open_page_of(1000, 2000);
  w->set_zoom(1.0);
  EXPECT_FALSE(w->canvas._want_fit);
  EXPECT_EQ(last().w, 1000);
  EXPECT_EQ(last().h, 2000);
  EXPECT_EQ(last().ox, 0);
  EXPECT_EQ(last().oy, 0);
  EXPECT_EQ(last().sw, 1000);
  EXPECT_EQ(last().sh, 2000);
  EXPECT_EQ(view.text["lbl_zoom"], "100%  (1000x2000)");
  EXPECT_EQ(w->to_img(10, 10), (std::array<int, 2>{10, 10}));
  view.scroll_x = 120;  // scrolled right and down
  view.scroll_y = 300;
  // The scroll position is added before the offset and zoom are undone: 10 + 120 = 130 and 10 +
  // 300 = 310.
  EXPECT_EQ(w->to_img(10, 10), (std::array<int, 2>{130, 310}));
  w->on_hover(10, 10);
  EXPECT_EQ(view.text["lbl_cursor"], "x:130 y:310");
}

TEST_F(CanvasTest, HundredFiftyPercentMapsImageToCanvasWithFractions) {
  open_page_of(200, 100);
  w->set_zoom(1.5);
  EXPECT_EQ(last().w, 300);
  EXPECT_EQ(last().ox, 250);
  // The scaled height is 150, so the top margin is (600 - 150) / 2 = 225.
  EXPECT_EQ(last().oy, 225);
  EXPECT_EQ(view.text["lbl_zoom"], "150%  (200x100)");
  auto cv = w->to_cv(3, 4);
  EXPECT_DOUBLE_EQ(cv[0], 4.5 + 250);
  EXPECT_DOUBLE_EQ(cv[1], 6.0 + 225);
  // Opening another page returns to fit mode.
  w->go(1);
  EXPECT_TRUE(w->canvas._want_fit);
  EXPECT_DOUBLE_EQ(w->canvas.zoom, 4.0);
}

TEST_F(CanvasTest, ASmallPageIsEnlargedByNearestNeighbour) {
  raster::RgbImage img(200, 100);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) {
      // Red holds x and green holds y, both below 256, so no two source pixels are equal and a
      // misplaced one is noticed.
      uint8_t* p = img.at(x, y);
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
    }
  raster::write_png((dir / "P001.png").string(), img);
  view.keep_images = true;
  open_dir(dir.path());
  EXPECT_DOUBLE_EQ(w->canvas.zoom, 4.0);
  const auto& shown = last();
  ASSERT_EQ(shown.w, 800);
  ASSERT_EQ(shown.h, 400);
  EXPECT_EQ(shown.ox, 0);
  EXPECT_EQ(shown.oy, 100);
  // Steps of 3 and 5 share no factor with the enlargement of 4, so the samples reach every
  // position inside the 4 x 4 blocks.
  for (int y = 0; y < 400; y += 3)
    for (int x = 0; x < 800; x += 5)
      ASSERT_EQ(0, std::memcmp(shown.image.at(x, y), img.at(x / 4, y / 4), 3)) << x << "," << y;
}

TEST_F(CanvasTest, PointerMappingTruncatesTowardZeroAndIsNotClamped) {
  open_page_of(200, 100);  // zoom 4, ox 0, oy 100
  EXPECT_EQ(w->to_img(-2, 97), (std::array<int, 2>{0, 0}));      // less than a pixel outside: 0
  // -6 / 4 = -1.5 becomes -1 and (90 - 100) / 4 = -2.5 becomes -2; rounding down would give -2 and
  // -3.
  EXPECT_EQ(w->to_img(-6, 90), (std::array<int, 2>{-1, -2}));    // further out: negative
  EXPECT_EQ(w->to_img(803, 504), (std::array<int, 2>{200, 101}));  // beyond the image
}

TEST_F(CanvasTest, ABurstOfResizesFitsOnce150msAfterTheLast) {
  open_page_of(1000, 2000);
  size_t shown = view.shown.size();
  for (int i = 0; i < 5; ++i) w->schedule_fit();
  ASSERT_EQ(sched.jobs.size(), 1u);
  EXPECT_EQ(sched.jobs.begin()->second.ms, 150);
  EXPECT_EQ(sched.cancelled, 4);
  EXPECT_EQ(view.shown.size(), shown);  // nothing drawn before the delay
  // The size changes after scheduling, which proves that the job reads it when it runs:
  // min(400/1000, 1000/2000) = 0.4.
  view.size = {400, 1000};
  sched.run_all();
  EXPECT_EQ(view.shown.size(), shown + 1);
  EXPECT_DOUBLE_EQ(w->canvas.zoom, 0.4);
  EXPECT_EQ(w->canvas._fit_job, 0u);
}

TEST_F(CanvasTest, AFixedZoomOnlyRecentresOnResize) {
  open_page_of(200, 100);
  w->set_zoom(1.0);
  EXPECT_EQ(last().ox, 300);
  view.size = {1000, 600};
  w->schedule_fit();
  sched.run_all();
  EXPECT_DOUBLE_EQ(w->canvas.zoom, 1.0);
  EXPECT_EQ(last().ox, 400);
  EXPECT_EQ(last().oy, 250);
}

TEST_F(CanvasTest, NothingIsDrawnWithoutAPage) {
  open();
  w->set_zoom(std::nullopt);
  w->schedule_fit();
  sched.run_all();
  w->on_hover(5, 5);
  EXPECT_TRUE(view.shown.empty());
  // count() is used because indexing the map would create the entry being checked for.
  EXPECT_EQ(view.text.count("lbl_cursor"), 0u);
}

TEST_F(CanvasTest, OnlyTheCurrentRegionIsOutlined) {
  open_page_of(200, 100);
  EXPECT_TRUE(view.drawn.empty());  // no region, no overlay
  w->page.region = velmora::Region{};
  w->page.region->box = {10, 10, 20, 5};  // a text rectangle
  w->page.bubble._last_text_box = raster::BoxI{1, 1, 2, 2};  // left over from a bubble: not drawn for text
  w->render_preview();
  ASSERT_EQ(view.drawn.size(), 1u);
  const auto& items = view.drawn[0];
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].outline, "#38bdf8");
  EXPECT_EQ(items[0].width, 2);
  EXPECT_TRUE(items[0].dash.empty());
  // With zoom 4 and offset (0, 100), the left is 10 * 4 = 40, the top 10 * 4 + 100 = 140, the
  // right 30 * 4 = 120 and the bottom 15 * 4 + 100 = 160.
  EXPECT_EQ(items[0].coords, (std::vector<double>{40, 140, 120, 160}));
  EXPECT_EQ(items[1].coords, (std::vector<double>{36, 136, 44, 144}));
  EXPECT_EQ(items[1].fill, "#38bdf8");
  EXPECT_EQ(items[1].outline, "#ffffff");
}

TEST(Overlay, ABubbleShowsTextBoxRegionBoxAndTail) {
  velmora::Region r;
  r.kind = velmora::RegionKind::Bubble;
  r.box = {10, 20, 30, 40};
  r.tail = velmora::PointI{50, 90};
  r.seed = 7;
  auto items = velmora::overlay_items(r, raster::BoxI{15, 25, 10, 10}, 2.0, 5, 6);
  // The text box and the region box each give an outline and four handles, and the tail adds one:
  // 5 + 5 + 1. The order matters, as the checks below go by index.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[0].outline, "#10b981");
  EXPECT_EQ(items[0].dash, (std::vector<int>{3, 3}));
  EXPECT_EQ(items[0].coords, (std::vector<double>{35, 56, 55, 76}));
  EXPECT_EQ(items[1].coords, (std::vector<double>{32, 53, 38, 59}));  // 3 pixels each side
  EXPECT_EQ(items[5].outline, "#a78bfa");
  EXPECT_EQ(items[5].dash, (std::vector<int>{5, 3}));
  EXPECT_EQ(items[5].width, 2);
  EXPECT_EQ(items[6].coords, (std::vector<double>{21, 42, 29, 50}));  // 4 pixels each side
  const auto& tail = items[10];
  EXPECT_EQ(tail.kind, velmora::CanvasItem::Kind::Polygon);
  // The tip maps to (50 * 2 + 5, 90 * 2 + 6) = (105, 186); the marker reaches 9 pixels above it, 6
  // below and 8 to each side.
  EXPECT_EQ(tail.coords, (std::vector<double>{105, 177, 97, 192, 113, 192}));
  EXPECT_EQ(tail.fill, "#f59e0b");
  EXPECT_EQ(tail.width, 2);
}

// Both zooms are exact in binary, so 62.5 and 87.5 are true ties; rounding halves up would turn
// the first into 63.
TEST(ZoomReadout, RoundsHalvesToEven) {
  EXPECT_EQ(velmora::zoom_readout(0.625, 1654, 2339), "62%  (1654x2339)");
  EXPECT_EQ(velmora::zoom_readout(0.875, 10, 20), "88%  (10x20)");
}

}  // namespace
