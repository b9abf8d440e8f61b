/*
 * Checks the order manga_reading_order gives to detected bubbles: rows from the top down, and
 * right to left within a row. The tests build boxes by hand, run the ordering and reduce its
 * result to a list of ids to compare with the wanted one. A table covers row joining, ties and
 * empty input; a separate test varies the tolerance.
 */
#include "typeset_bubbles/reading_order.h"

#include <gtest/gtest.h>

namespace {

using typeset::DetectedBubble;

// A bubble named by its `area` (used as an id here), centred in its box.
DetectedBubble bubble(int id, int x0, int y0, int x1, int y1) {
  DetectedBubble b;
  b.area = id;
  b.bbox = {x0, y0, x1, y1};
  // The sum is divided as a double: edges 0 and 45 give 22.5, not 22.
  b.cx = (x0 + x1) / 2.0;
  b.cy = (y0 + y1) / 2.0;
  return b;
}

// Keeps the order of `v`, so a lost or doubled bubble fails the comparison as surely as a
// misplaced one.
std::vector<long long> ids(const std::vector<DetectedBubble>& v) {
  std::vector<long long> out;
  for (const auto& b : v) out.push_back(b.area);
  return out;
}

TEST(ReadingOrder, Rows) {
  struct Case {
    const char* name;
    std::vector<DetectedBubble> in;
    std::vector<long long> want;
  } cases[] = {
      {"empty", {}, {}},
      {"same height: right first", {bubble(1, 10, 0, 50, 40), bubble(2, 100, 0, 140, 40)}, {2, 1}},
      {"rows top to bottom, each right to left",
       {bubble(1, 0, 300, 50, 350), bubble(2, 100, 0, 150, 50), bubble(3, 200, 310, 250, 360),
        bubble(4, 0, 5, 50, 55)},
       {2, 4, 3, 1}},
      // Upper bubble bottom 100; the lower one's height is 100, so it needs
      // its top at 100 - 45 = 55 or above.
      {"overlap of exactly 45 % joins", {bubble(1, 0, 0, 50, 100), bubble(2, 200, 55, 250, 155)}, {2, 1}},
      {"one pixel less does not", {bubble(1, 0, 0, 50, 100), bubble(2, 200, 56, 250, 156)}, {1, 2}},
      {"small bubble beside the lower half of a tall one",
       {bubble(1, 0, 0, 100, 300), bubble(2, 200, 200, 300, 260)}, {2, 1}},
      {"tall bubble starting near the bottom of a short one",
       {bubble(1, 0, 0, 100, 100), bubble(2, 200, 80, 300, 400)}, {1, 2}},
      // C joins only because B pushed the row's bottom from 100 to 150.
      {"chain grows the row",
       {bubble(1, 0, 0, 100, 100), bubble(2, 100, 50, 200, 150), bubble(3, 200, 100, 300, 200)}, {3, 2, 1}},
      {"equal tops and centres keep detection order",
       {bubble(1, 0, 0, 100, 100), bubble(2, 0, 0, 100, 100), bubble(3, 0, 0, 100, 100)}, {1, 2, 3}},
      {"sorted by top first, stably",
       {bubble(1, 0, 500, 50, 550), bubble(2, 0, 0, 50, 50), bubble(3, 100, 500, 150, 550)}, {2, 3, 1}},
  };
  // A mismatch does not stop the loop; the name tells which case failed.
  for (const Case& c : cases) EXPECT_EQ(ids(typeset::manga_reading_order(c.in)), c.want) << c.name;
}

TEST(ReadingOrder, BandToleranceIsAParameter) {
  std::vector<DetectedBubble> v = {bubble(1, 0, 0, 50, 100), bubble(2, 200, 80, 250, 180)};
  EXPECT_EQ(ids(typeset::manga_reading_order(v, 0.45)), (std::vector<long long>{1, 2}));
  // The second bubble is 100 high and starts at 80. At 0.45 its top had to be at 100 - 45 = 55 or
  // above; at 0.2 the limit is 100 - 20 = 80, which it just meets, so the two share a row and the
  // right one leads.
  EXPECT_EQ(ids(typeset::manga_reading_order(v, 0.2)), (std::vector<long long>{2, 1}));
}

}  // namespace
