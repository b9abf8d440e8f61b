/*
 * Checks the run-based mask operations by converting random pixel masks to runs, applying each
 * operation, and comparing the result with a slow pixel-by-pixel version. Fixed seeds make every
 * run of the tests use the same masks. A small hand-drawn mask pins down the connectivity used for
 * holes.
 */
#include "typeset_bubbles/mask_runs.h"

#include <gtest/gtest.h>

#include <random>

#include "typeset_bubbles/mask_reference.h"

namespace {

using raster::Mask;
using typeset::RunMask;

using namespace mask_reference;

TEST(MaskRuns, RoundTripAndCount) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20; ++i) {
    Mask m = random_mask(rng, 37, 29);
    RunMask r = typeset::runs_from_mask(m);
    EXPECT_EQ(typeset::runs_to_mask(r), m);
    EXPECT_EQ(r.count(), static_cast<long long>(m.count()));
  }
}

TEST(MaskRuns, OperationsMatchPixelReferences) {
  std::mt19937 rng(11);
  for (int i = 0; i < 60; ++i) {
    // Widths span 5 to 44 and heights 3 to 42, so shapes are often cut by the edges.
    const int w = 5 + static_cast<int>(rng() % 40), h = 3 + static_cast<int>(rng() % 40);
    Mask m = random_mask(rng, w, h);
    RunMask r = typeset::runs_from_mask(m);
    ASSERT_EQ(typeset::runs_to_mask(typeset::fill_holes_runs(r)), ref_fill_holes(m)) << i;
    Mask opened = ref_square3(ref_square3(m, true), false);
    RunMask ropen = typeset::open_square3_runs(r);
    ASSERT_EQ(typeset::runs_to_mask(ropen), opened) << i;

    int count = 0;
    std::vector<int> lab = ref_labels(opened, count);
    typeset::RunLabels rl = typeset::label_runs_4(ropen);
    ASSERT_EQ(rl.count, count) << i;
    // Label numbers are compared directly, so both sides must number components in the same scan
    // order. Visiting only run pixels is enough, because the opened masks were already found
    // equal.
    for (size_t k = 0; k < ropen.runs.size(); ++k) {
      const typeset::Run& run = ropen.runs[k];
      for (int x = run.x0; x < run.x1; ++x) ASSERT_EQ(rl.labels[k], lab[static_cast<size_t>(run.y) * w + x]);
    }
  }
}

TEST(MaskRuns, HoleTouchingOnlyDiagonallyIsStillAHole) {
  // The 4-connected background inside a diamond outline stays a hole even
  // though its corners touch the outside diagonally.
  const char* rows[] = {
      "......",
      "..#...",
      ".#.#..",
      "..#...",
      "......",
  };
  Mask m(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) m.set(x, y, rows[y][x] == '#');
  Mask filled = typeset::runs_to_mask(typeset::fill_holes_runs(typeset::runs_from_mask(m)));
  EXPECT_TRUE(filled.get(2, 2));
  // Four outline pixels plus the filled centre.
  EXPECT_EQ(filled.count(), 5u);
}

}  // namespace
