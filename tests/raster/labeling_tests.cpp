/*
 * Checks 4-connected labelling, flood fill and hole filling on small drawn masks and on random
 * ones. The labelling is compared with a breadth-first reference, and the flood fill test then
 * uses that same labelling as its yardstick, so an error in label_components_4 can also show up as
 * a flood fill failure. Random masks come from fixed seeds, so a failing round can be run again.
 */
#include "raster/labeling.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "raster/fill_holes.h"
#include "raster/flood_fill.h"
#include "raster/mask_ops.h"
#include "support/test_support.h"

namespace {

using raster::Mask;
using testing_support::mask_from_rows;
using testing_support::random_mask;

// Breadth-first labelling, components numbered when the scan meets them.
std::vector<int32_t> reference_labels(const Mask& m, int& count) {
  const int w = m.width(), h = m.height();
  std::vector<int32_t> ids(m.pixel_count(), 0);
  count = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // A labelled pixel was already reached from an earlier start, so only a component's first
      // pixel in row order gets past here and takes a new number.
      if (!m.get(x, y) || ids[static_cast<size_t>(y * w + x)]) continue;
      ++count;
      std::deque<std::pair<int, int>> q{{x, y}};
      // The start is labelled before the loop, as neighbours are when queued (not when taken out),
      // so no pixel enters the queue twice.
      ids[static_cast<size_t>(y * w + x)] = count;
      while (!q.empty()) {
        auto [cx, cy] = q.front();
        q.pop_front();
        const int nb[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (auto& d : nb) {
          const int nx = cx + d[0], ny = cy + d[1];
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || !m.get(nx, ny)) continue;
          int32_t& id = ids[static_cast<size_t>(ny * w + nx)];
          if (!id) {
            id = count;
            q.emplace_back(nx, ny);
          }
        }
      }
    }
  return ids;
}

TEST(Labeling, NumbersComponentsByTheirFirstPixelInScanOrder) {
  // The right-hand U's first pixel (row 0) comes before the left blob's
  // (row 1), and the U's arms only meet on the last row.
  const Mask m = mask_from_rows({
      "....#.#",
      "##..#.#",
      "##..#.#",
      "....###",
  });
  // The scan starts 1 at (4, 0). The pixel (6, 0) belongs to it only by way of the last row, so a
  // labeller going row by row must join the two arms before numbers are final, and the left blob
  // must get 2, not 3.
  const raster::Labels l = raster::label_components_4(m);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.at(4, 0), 1);
  EXPECT_EQ(l.at(6, 0), 1);
  EXPECT_EQ(l.at(0, 1), 2);
  EXPECT_EQ(l.at(2, 1), 0);
}

TEST(Labeling, DiagonalNeighboursAreSeparate) {
  const raster::Labels l = raster::label_components_4(mask_from_rows({"#.", ".#"}));
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.at(1, 1), 2);
}

TEST(Labeling, MatchesBreadthFirstReferenceOnRandomMasks) {
  std::mt19937 rng(7);
  for (int round = 0; round < 60; ++round) {
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
    // Densities cycle through 0.3, 0.5 and 0.7, from scattered specks to large winding components.
    const Mask m = random_mask(rng, w, h, 0.3 + 0.4 * (round % 3) / 2.0);
    int count = 0;
    const std::vector<int32_t> ref = reference_labels(m, count);
    const raster::Labels l = raster::label_components_4(m);
    ASSERT_EQ(l.count, count) << round;
    // Whole id arrays are compared, so the numbering must agree and not just the grouping.
    ASSERT_EQ(l.ids, ref) << round;
  }
}

TEST(FloodFill, ReachesExactlyOneComponentAndReportsItsFirstPixel) {
  std::mt19937 rng(11);
  for (int round = 0; round < 40; ++round) {
    const int w = 5 + static_cast<int>(rng() % 30), h = 5 + static_cast<int>(rng() % 30);
    const Mask m = random_mask(rng, w, h, 0.6);
    const raster::Labels l = raster::label_components_4(m);
    const int sx = static_cast<int>(rng() % static_cast<unsigned>(w)), sy = static_cast<int>(rng() % static_cast<unsigned>(h));
    Mask marks(w, h);
    // The two callbacks share marks: the second sets the half-open span [x0, x1), and the first
    // then refuses those pixels.
    const raster::FloodResult r = raster::flood_fill_4(
        w, h, sx, sy, [&](int x, int y) { return m.get(x, y) && !marks.get(x, y); },
        [&](int y, int x0, int x1) {
          for (int x = x0; x < x1; ++x) marks.set(x, y, true);
        });
    // A seed on a false pixel has id 0; then nothing may be marked and the count must be 0.
    const int id = l.at(sx, sy);
    size_t n = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(marks.get(x, y), id != 0 && l.at(x, y) == id);
        // Rows are scanned from the top, so this is the leftmost pixel of the topmost row,
        // wherever the seed lay.
        if (marks.get(x, y) && fx < 0) fx = x, fy = y;
        n += marks.get(x, y);
      }
    // n counts each marked pixel once, so a pixel reported in two spans and counted twice would
    // fail here.
    ASSERT_EQ(r.count, n);
    if (n) {
      EXPECT_EQ(r.first_x, fx);
      EXPECT_EQ(r.first_y, fy);
      EXPECT_EQ(r.bounds, *raster::true_bounds(marks));
    }
  }
}

TEST(FillHoles, FillsEnclosedFalseCellsOnly) {
  // The centre hole fills; the notch open to the border and the diagonal
  // leak (not an edge-sharing path) behave as 4-connectivity says.
  const Mask m = mask_from_rows({
      "#####..",
      "#...#.#",
      "#.#.#.#",
      "#...###",
      "#####.#",
      "......#",
  });
  const Mask want = mask_from_rows({
      "#####..",
      "#####.#",
      "#####.#",
      "#######",
      "#####.#",
      "......#",
  });
  // The ring of eight false cells around (2, 2) fills. Column 5 stays open through the top row,
  // and (5, 4) through the bottom one.
  EXPECT_EQ(raster::fill_holes(m), want);
}

TEST(FillHoles, WithinABoxTheBoxBorderIsTheBorder) {
  // A false cell enclosed inside the box but open to the raster's edge
  // outside it fills; cells outside the box stay untouched.
  Mask m = mask_from_rows({
      "..#..",
      ".#.#.",
      "..#..",
  });
  // The count is taken after filling: four pixels were true before, and (2, 1) makes five.
  EXPECT_EQ(raster::fill_holes_within(m, raster::Bounds{1, 0, 4, 3}), 5u);  // true pixels in the box
  EXPECT_EQ(m, mask_from_rows({
                   "..#..",
                   ".###.",
                   "..#..",
               }));
}

}  // namespace
