// Pointer geometry: tolerances by zoom, what a press grabs, the corner rule,
// and what the release of a dragged rectangle means.
#include <gtest/gtest.h>

#include "velmora/model/hit_test.h"

namespace {

using velmora::DragKind;
using velmora::Region;
using velmora::RegionKind;

// The values are 8, 16 and 10 screen pixels divided by the zoom and cut to whole page pixels: at
// 1.5 they are 5.33, 10.67 and 6.67, so 5, 10 and 6. They stop shrinking at 4, 8 and 5, and stop
// growing at their values for zoom 0.2.
TEST(Tolerances, FollowTheZoomWithTheirFloors) {
  struct Case {
    double zoom;
    velmora::Tolerances t;
  };
  const Case cases[] = {{0.1, {40, 80, 50}}, {0.2, {40, 80, 50}}, {0.5, {16, 32, 20}}, {1.0, {8, 16, 10}},
                        {1.5, {5, 10, 6}},   {2.0, {4, 8, 5}},    {4.0, {4, 8, 5}}};
  for (const Case& c : cases) EXPECT_EQ(velmora::tolerances(c.zoom), c.t) << c.zoom;
}

// The tail tip lies 6 pixels from the north-west corner both ways, inside the corner's reach of 8,
// so the two compete for a press there.
Region bubble_region() {
  return Region{.kind = RegionKind::Bubble, .box = {100, 100, 200, 100}, .tail = velmora::PointI{106, 106}};
}

TEST(HitRegion, TailFirstThenCornersThenInside) {
  const Region text{.kind = RegionKind::Text, .box = {100, 100, 200, 100}};
  struct Case {
    const Region* region;
    int x, y;
    double zoom;
    std::optional<DragKind> hit;
  };
  const Region bubble = bubble_region();
  // The corners are (100, 100), (300, 100), (100, 200) and (300, 200), and a corner can be caught
  // from outside the box too: (92, 208) is 8 off both ways. For the tail tip at (106, 106), (121,
  // 121) is 15 off and within 16, while (123, 123) is 17 off and falls through to the inside.
  const Case cases[] = {
      {&text, 108, 108, 1.0, DragKind::ResizeNW},  // within 8 of the corner, both ways
      {&text, 109, 109, 1.0, DragKind::Move},      // one more is inside, not the corner
      {&text, 300, 100, 1.0, DragKind::ResizeNE},
      {&text, 92, 208, 1.0, DragKind::ResizeSW},
      {&text, 300, 200, 1.0, DragKind::ResizeSE},
      {&text, 300, 150, 1.0, DragKind::Move},  // the right edge is inside
      {&text, 309, 150, 1.0, std::nullopt},
      {&text, 60, 60, 0.1, DragKind::ResizeNW},  // 40 page pixels at a tenth
      {&bubble, 100, 100, 1.0, DragKind::Tail},  // the tip lies within the nw corner's reach: the tail wins
      {&bubble, 121, 121, 1.0, DragKind::Tail},  // tail tolerance is twice the corners'
      {&bubble, 123, 123, 1.0, DragKind::Move},
  };
  for (const Case& c : cases)
    EXPECT_EQ(velmora::hit_region(*c.region, c.x, c.y, c.zoom), c.hit) << c.x << "," << c.y << " at " << c.zoom;
}

// The text area ends at (210, 180), so (220, 180) is 10 off its corner and still a hit, and (161,
// 131) is 11 off the other one and so a move. A text region never answers, even with the pointer
// well inside the area passed in.
TEST(HitText, OnlyABubblesTextAreaWithItsOwnTolerance) {
  const Region bubble = bubble_region();
  const raster::BoxI tb{150, 120, 60, 60};
  EXPECT_EQ(velmora::hit_text(bubble, tb, 160, 130, 1.0), DragKind::TextResizeNW);  // 10 off: a corner
  EXPECT_EQ(velmora::hit_text(bubble, tb, 161, 131, 1.0), DragKind::TextMove);
  EXPECT_EQ(velmora::hit_text(bubble, tb, 220, 180, 1.0), DragKind::TextResizeSE);
  EXPECT_EQ(velmora::hit_text(bubble, tb, 260, 150, 1.0), std::nullopt);
  EXPECT_EQ(velmora::hit_text(bubble, std::nullopt, 160, 130, 1.0), std::nullopt);
  const Region text{.kind = RegionKind::Text, .box = {100, 100, 200, 100}};
  EXPECT_EQ(velmora::hit_text(text, tb, 180, 150, 1.0), std::nullopt);
}

// The corner opposite the dragged one stays put until the minimum is reached. Moving the west edge
// by 60 would leave a width of -10: the width becomes 16 while x still follows the pointer to 160.
// On the south and east sides only the size is held, so x and y stay at 100.
TEST(CornerRule, EdgesFollowAndTheMinimumSlides) {
  struct Case {
    DragKind kind;
    int dx, dy, minimum;
    raster::BoxI out;
  };
  const raster::BoxI b{100, 100, 50, 40};
  const Case cases[] = {
      {DragKind::ResizeSE, 10, 5, 16, {100, 100, 60, 45}},
      {DragKind::ResizeNW, 10, 5, 16, {110, 105, 40, 35}},
      {DragKind::ResizeNE, -10, -5, 16, {100, 95, 40, 45}},
      {DragKind::ResizeSW, -10, 5, 16, {90, 100, 60, 45}},
      // The west edge dragged past the east one: 16 wide, and it slides on.
      {DragKind::ResizeNW, 60, 0, 16, {160, 100, 16, 40}},
      {DragKind::ResizeNW, 80, 0, 16, {180, 100, 16, 40}},
      {DragKind::ResizeSE, -45, -35, 16, {100, 100, 16, 16}},
      {DragKind::TextResizeSE, -45, -35, 12, {100, 100, 12, 12}},
  };
  for (const Case& c : cases) EXPECT_EQ(velmora::drag_corner(b, c.kind, c.dx, c.dy, c.minimum), c.out);
  // A region's corner drag keeps 16; a text area's keeps 12.
  EXPECT_EQ(velmora::drag_region(DragKind::ResizeSE, b, std::nullopt, -100, -100, 0, 0).box.w, 16);
  EXPECT_EQ(velmora::drag_text_area(DragKind::TextResizeSE, b, -100, -100).w, 12);
}

// The pointer position, the last two arguments, matters only for a tail drag, and the offset 7, -3
// only for a move.
TEST(DragRegion, AMoveCarriesTheTailAndATailDragTakesThePointer) {
  const velmora::PointI tail{120, 300};
  auto moved = velmora::drag_region(DragKind::Move, {100, 100, 50, 40}, tail, 7, -3, 0, 0);
  EXPECT_EQ(moved, (velmora::Geometry{{107, 97, 50, 40}, velmora::PointI{127, 297}}));
  auto tipped = velmora::drag_region(DragKind::Tail, {100, 100, 50, 40}, tail, 7, -3, -20, 5000);
  EXPECT_EQ(tipped, (velmora::Geometry{{100, 100, 50, 40}, velmora::PointI{-20, 5000}}));  // never clipped
}

// Each axis is checked by itself: 3 across and 3 up is still a click although the straight
// distance is about 4.2.
TEST(MovedFromPress, MoreThanThreePixelsEitherWay) {
  EXPECT_FALSE(velmora::moved_from_press(10, 10, 13, 7));
  EXPECT_TRUE(velmora::moved_from_press(10, 10, 14, 10));
  EXPECT_TRUE(velmora::moved_from_press(10, 10, 10, 6));
}

velmora::EditList records_at(std::initializer_list<raster::BoxI> boxes) {
  velmora::EditList out;
  for (const auto& b : boxes) out.push_back(velmora::make_record({{"kind", "text"}, {"box", {b.x, b.y, b.w, b.h}}}));
  return out;
}

// (110, 110) is the far corner of the first box and lies inside the second. The result is the
// position in the list, so a later record has the higher number, and -1 means none.
TEST(FindEditAt, EdgesCountAndTheNewestWins) {
  auto edits = records_at({{10, 10, 100, 100}, {50, 50, 100, 100}});
  EXPECT_EQ(velmora::find_edit_at(edits, 110, 110), 1);  // both hold it: the newer
  EXPECT_EQ(velmora::find_edit_at(edits, 20, 110), 0);   // the row y + h counts
  EXPECT_EQ(velmora::find_edit_at(edits, 151, 60), -1);
  edits.push_back(velmora::make_record({{"kind", "text"}}));  // no box: never found, never in the way
  EXPECT_EQ(velmora::find_edit_at(edits, 110, 110), 1);
}

TEST(RectRelease, SizeThenFittingThenRecall) {
  const auto edits = records_at({{500, 500, 100, 100}});
  struct Case {
    const char* name;
    int sx, sy, ix, iy;
    velmora::RectRelease what;
    raster::BoxI rect;
    int record;
  };
  using R = velmora::RectRelease;
  // On a page of 800 by 700, a start at -10 keeps its width of 20 and moves to x 0, while 780 to
  // 810 loses the 10 pixels past the edge. Recall goes by the centre: (560, 545) lies in the
  // record's box, (460, 460) does not, although that rectangle overlaps it.
  const Case cases[] = {
      {"12 x 12 makes a region", 100, 100, 112, 112, R::NewRegion, {100, 100, 12, 12}, -1},
      {"dragged up and left", 112, 112, 100, 100, R::NewRegion, {100, 100, 12, 12}, -1},
      {"11 x 40 is too small", 100, 100, 111, 140, R::TooSmall, {}, -1},
      {"begun left of the page slides in whole", -10, 100, 10, 140, R::NewRegion, {0, 100, 20, 40}, -1},
      {"past the right edge is cut", 780, 100, 810, 140, R::NewRegion, {780, 100, 20, 40}, -1},
      {"wholly right of the page", 820, 100, 900, 140, R::TooSmall, {}, -1},
      {"wholly below the page", 100, 700, 140, 760, R::TooSmall, {}, -1},
      {"its centre in a record", 530, 530, 590, 560, R::Recall, {530, 530, 60, 30}, 0},
      {"overlapping, centre outside", 400, 400, 520, 520, R::NewRegion, {400, 400, 120, 120}, -1},
  };
  for (const Case& c : cases) {
    auto o = velmora::rect_release(c.sx, c.sy, c.ix, c.iy, 800, 700, edits);
    EXPECT_EQ(o.what, c.what) << c.name;
    if (c.what != R::TooSmall) EXPECT_EQ(o.rect, c.rect) << c.name;
    EXPECT_EQ(o.record, c.record) << c.name;
  }
}

}  // namespace
