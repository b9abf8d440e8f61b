// Run-length masks: a boolean page raster held as horizontal runs of true
// pixels. The magenta bubbles cover a small part of a page, so hole filling,
// the 3 x 3 opening and the labelling cost the number of runs here instead of
// the number of page pixels. Every operation gives exactly the pixels its
// raster counterpart (raster::fill_holes, open_square3, label_components_4)
// gives.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/image.h"
#include "raster/placed_layer.h"

namespace typeset {

// Columns x0 .. x1 - 1 of row y.
struct Run {
  int y = 0, x0 = 0, x1 = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// Runs sorted by row, then by column; runs of one row never touch or overlap.
// The runs of row y are runs[row_start[y]] .. runs[row_start[y + 1] - 1].
struct RunMask {
  int width = 0, height = 0;
  std::vector<Run> runs;
  std::vector<int> row_start;  // height + 1 entries

  RunMask() = default;
  RunMask(int w, int h) : width(w), height(h), row_start(static_cast<size_t>(h > 0 ? h : 0) + 1, 0) {}
  int row_begin(int y) const { return row_start[static_cast<size_t>(y)]; }
  int row_end(int y) const { return row_start[static_cast<size_t>(y) + 1]; }
  long long count() const;
};

// Builds a RunMask row by row: call add() for each run of row y in column
// order (touching runs are merged), end_row() once per row, in row order.
class RunMaskBuilder {
 public:
  RunMaskBuilder(int w, int h);
  void add(int x0, int x1);
  void end_row();
  RunMask take();

 private:
  RunMask m_;
  int y_ = 0;
};

RunMask runs_from_mask(const raster::Mask& m);
raster::Mask runs_to_mask(const RunMask& m);

// Adds every false pixel that cannot reach the border through false pixels
// sharing an edge.
RunMask fill_holes_runs(const RunMask& m);

// Erosion then dilation by the 3 x 3 square; pixels outside count as false.
RunMask open_square3_runs(const RunMask& m);

// Connected components (4-connectivity) numbered 1, 2, ... in the order a
// row-by-row scan from the top-left meets their first pixel: the label of
// runs[i] is labels[i]; `count` components.
struct RunLabels {
  std::vector<int> labels;
  int count = 0;
};
RunLabels label_runs_4(const RunMask& m);

// A colour over the runs (rows in increasing order, as a RunMask keeps them),
// opaque, on transparency: a layer over the runs' bounding box. Empty without runs.
raster::PlacedLayer runs_layer(const std::vector<Run>& runs, raster::Rgb colour);

}  // namespace typeset
