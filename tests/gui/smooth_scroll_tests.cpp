// Wheel scrolling of list boxes, text boxes and the scrolled side panel.
#include <gtest/gtest.h>

#include <tcl.h>

#include <string>

#include "gui_support.h"
#include "smooth_scroll/smooth_scroll.h"

namespace {

// Every expected value fits the delta divided by 40 with its sign turned round, since a positive
// delta scrolls up, towards smaller rows. A result that rounds to zero becomes one line in the
// same direction, so a tiny delta still moves the view.
TEST(WheelLines, RoundsHalvesToEvenAndNeverGivesZero) {
  struct Case {
    double delta;
    int lines;
  };
  // Halves go to the even neighbour: 60 / 40 = 1.5 and 100 / 40 = 2.5 both give 2 lines, while 140
  // / 40 = 3.5 and 180 / 40 = 4.5 both give 4.
  const Case cases[] = {{1, -1},   {-1, 1},   {39, -1},  {-39, 1}, {40, -1},  {60, -2},
                        {100, -2}, {120, -3}, {140, -4}, {-120, 3}, {-100, 2}, {180, -4}};
  for (const Case& c : cases) EXPECT_EQ(smooth_scroll::_wheel_lines(c.delta), c.lines) << c.delta;
}

class SmoothScrollTest : public gui_testing::TkTest {
 protected:
  void SetUp() override {
    TkTest::SetUp();
    // The install below dereferences host, so it is skipped when the base set-up leaves none.
    if (!host) return;
    smooth_scroll::install(host->interp(), ".");
  }
  // A list box showing 5 of `rows` rows.
  void make_list(const std::string& w, int rows) {
    host->call({"listbox", w, "-height", "5"});
    for (int i = 0; i < rows; ++i) host->call({w, "insert", "end", "row " + std::to_string(i)});
    host->call({"pack", w});
  }
  // A list box answers "nearest 0" with the index of the row at pixel 0, which is the first
  // visible row.
  int top_row(const std::string& w) { return std::stoi(host->call({w, "nearest", "0"})); }
};

TEST_F(SmoothScrollTest, X11WheelButtonsScrollAListBoxOneNotchAtATime) {
  make_list(".l", 40);
  // The list needs its real size before the events arrive, because scrolling depends on how many
  // rows fit.
  host->update();
  host->call({"event", "generate", ".l", "<Button-5>"});
  EXPECT_EQ(top_row(".l"), 3);  // one notch down is three lines
  host->call({"event", "generate", ".l", "<Button-5>"});
  // Two notches down reach row 6 and one up returns to row 3, so both directions use the same
  // step.
  host->call({"event", "generate", ".l", "<Button-4>"});
  EXPECT_EQ(top_row(".l"), 3);
}

TEST_F(SmoothScrollTest, SmallWheelDeltasStillMoveOneLine) {
  make_list(".l", 40);
  host->update();
  // The steps add up: -1 moves one line to row 1, -100 moves two to row 3, and 1 moves one back to
  // row 2.
  host->call({"event", "generate", ".l", "<MouseWheel>", "-delta", "-1"});
  EXPECT_EQ(top_row(".l"), 1);
  host->call({"event", "generate", ".l", "<MouseWheel>", "-delta", "-100"});
  EXPECT_EQ(top_row(".l"), 3);
  host->call({"event", "generate", ".l", "<MouseWheel>", "-delta", "1"});
  EXPECT_EQ(top_row(".l"), 2);
}

TEST_F(SmoothScrollTest, ATextBoxScrollsByLines) {
  host->call({"text", ".t", "-height", "4"});
  for (int i = 0; i < 30; ++i) host->call({".t", "insert", "end", "line " + std::to_string(i) + "\n"});
  host->call({"pack", ".t"});
  host->update();
  host->call({"event", "generate", ".t", "<Button-5>"});
  // The index at pixel 0,0 is the first visible character. Text lines count from 1, so three lines
  // down from 1.0 is 4.0.
  EXPECT_EQ(host->call({".t", "index", "@0,0"}), "4.0");
}

TEST_F(SmoothScrollTest, AListThatShowsEverythingLetsTheWheelThroughToItsPanel) {
  // A side column: a canvas scrolling a tall frame that holds a short list.
  host->call({"frame", ".side", "-width", "200", "-height", "150"});
  // Without this the frame would take the size its canvas asks for and lose the fixed height of
  // 150.
  host->call({"pack", "propagate", ".side", "0"});
  host->call({"pack", ".side"});
  // One scroll unit is 10 pixels, so the positions checked below change in tens.
  host->call({"canvas", ".side.cv", "-highlightthickness", "0", "-yscrollincrement", "10"});
  host->call({"pack", ".side.cv", "-fill", "both", "-expand", "1"});
  host->call({"frame", ".side.cv.inner", "-height", "600", "-width", "180"});
  host->call({".side.cv", "create", "window", "0", "0", "-anchor", "nw", "-window", ".side.cv.inner"});
  host->call({"listbox", ".side.cv.inner.short", "-height", "5"});
  // Two rows in a list five rows high leave it nothing to scroll, which is the condition for
  // passing the wheel on.
  host->call({".side.cv.inner.short", "insert", "end", "a", "b"});
  host->call({"place", ".side.cv.inner.short", "-x", "0", "-y", "0"});
  host->update();
  // A region 600 high in a view of about 150 gives the panel room to move.
  host->call({".side.cv", "configure", "-scrollregion", "0 0 180 600"});
  smooth_scroll::attach_canvas_scroll(host->interp(), ".side.cv", ".side.cv.inner", ".side");

  auto top = [&] { return host->call({".side.cv", "canvasy", "0"}); };
  // Outside the region the panel does not react.
  host->call({"event", "generate", ".side.cv.inner.short", "<Button-5>"});
  EXPECT_EQ(top(), "0.0");
  host->call({"event", "generate", ".side", "<Enter>"});
  // Moving on into a child of the region is not leaving it.
  host->call({"event", "generate", ".side", "<Leave>", "-detail", "NotifyInferior"});
  host->call({"event", "generate", ".side.cv.inner.short", "<Button-5>"});
  EXPECT_EQ(top(), "10.0");
  // A delta of -120 moves the panel by one unit of 10 pixels, not by the three lines a list box
  // would take.
  host->call({"event", "generate", ".side.cv.inner.short", "<MouseWheel>", "-delta", "-120"});
  EXPECT_EQ(top(), "20.0");
  host->call({"event", "generate", ".side.cv.inner.short", "<Button-4>"});
  EXPECT_EQ(top(), "10.0");
  // This detail means the pointer went out to a parent window, so the region counts as left and
  // the next wheel event changes nothing.
  host->call({"event", "generate", ".side", "<Leave>", "-detail", "NotifyAncestor"});
  host->call({"event", "generate", ".side.cv.inner.short", "<Button-5>"});
  EXPECT_EQ(top(), "10.0");
}

TEST_F(SmoothScrollTest, APanelWhoseContentFitsDoesNotScroll) {
  host->call({"canvas", ".cv", "-height", "300", "-yscrollincrement", "10", "-highlightthickness", "0"});
  host->call({"pack", ".cv"});
  // The content is 100 high in a canvas of 300, so there is nothing to scroll to.
  host->call({"frame", ".cv.inner", "-height", "100", "-width", "100"});
  host->call({".cv", "create", "window", "0", "0", "-anchor", "nw", "-window", ".cv.inner"});
  host->update();
  smooth_scroll::attach_canvas_scroll(host->interp(), ".cv", ".cv.inner");
  // Entering first rules out an inactive region as the reason why the view stays at 0.0.
  host->call({"event", "generate", ".cv", "<Enter>"});
  host->call({"event", "generate", ".cv", "<Button-5>"});
  EXPECT_EQ(host->call({".cv", "canvasy", "0"}), "0.0");
}

TEST_F(SmoothScrollTest, WithoutATouchpadEventTheDeltasAreZero) {
  host->call({"listbox", ".l"});
  EXPECT_EQ(smooth_scroll::precise_deltas(host->interp(), ".l", "1234"), (std::pair<int, int>{0, 0}));
  // A widget that does not exist gives false instead of a Tcl error.
  EXPECT_FALSE(smooth_scroll::_can_scroll(host->interp(), ".nonexistent", 'y'));
  EXPECT_FALSE(smooth_scroll::_can_scroll(host->interp(), ".l", 'y'));  // empty: everything visible
}

}  // namespace
