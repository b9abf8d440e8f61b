#include "raster/labeling.h"

#include <algorithm>

namespace raster {

namespace {

struct Run {
  int x0, x1;       // columns x0 .. x1 - 1
  int32_t label;    // provisional label
};

int32_t find_root(std::vector<int32_t>& parent, int32_t a) {
  while (parent[static_cast<size_t>(a)] != a) {
    const int32_t up = parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
    parent[static_cast<size_t>(a)] = up;  // path halving
    a = up;
  }
  return a;
}

}  // namespace

// Runs of true pixels get provisional labels in scan order and are merged with
// the overlapping runs of the row above; a union keeps the smaller label as the
// root. A component's first pixel in scan order starts a run with no labelled
// run above it, so its label is the smallest of the component's and numbering
// the roots by increasing label numbers the components in scan order.
Labels label_components_4(const Mask& m) {
  Labels out;
  out.width = m.width();
  out.height = m.height();
  const int w = m.width(), h = m.height();
  out.ids.assign(m.pixel_count(), 0);
  if (m.empty()) return out;

  std::vector<int32_t> parent{0};
  std::vector<Run> runs;            // every run of the raster, row by row
  std::vector<size_t> row_start(static_cast<size_t>(h) + 1, 0);
  size_t prev_begin = 0, prev_end = 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = m.row(y);
    row_start[static_cast<size_t>(y)] = runs.size();
    const size_t cur_begin = runs.size();
    size_t j = prev_begin;
    int x = 0;
    while (x < w) {
      while (x < w && row[x] == 0) ++x;
      if (x >= w) break;
      const int x0 = x;
      while (x < w && row[x] != 0) ++x;
      const int x1 = x;
      while (j < prev_end && runs[j].x1 <= x0) ++j;
      int32_t label = 0;
      for (size_t k = j; k < prev_end && runs[k].x0 < x1; ++k) {
        const int32_t r = find_root(parent, runs[k].label);
        if (label == 0) {
          label = r;
        } else if (r != label) {
          const int32_t lo = std::min(r, label), hi = std::max(r, label);
          parent[static_cast<size_t>(hi)] = lo;
          label = lo;
        }
      }
      if (label == 0) {
        label = static_cast<int32_t>(parent.size());
        parent.push_back(label);
      }
      runs.push_back({x0, x1, label});
    }
    prev_begin = cur_begin;
    prev_end = runs.size();
  }
  row_start[static_cast<size_t>(h)] = runs.size();

  std::vector<int32_t> final_id(parent.size(), 0);
  int32_t count = 0;
  for (size_t l = 1; l < parent.size(); ++l) {
    const int32_t r = find_root(parent, static_cast<int32_t>(l));
    final_id[l] = (r == static_cast<int32_t>(l)) ? ++count : final_id[static_cast<size_t>(r)];
  }
  out.count = count;
  for (int y = 0; y < h; ++y) {
    int32_t* ids = out.ids.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (size_t i = row_start[static_cast<size_t>(y)]; i < row_start[static_cast<size_t>(y) + 1]; ++i) {
      std::fill(ids + runs[i].x0, ids + runs[i].x1, final_id[static_cast<size_t>(runs[i].label)]);
    }
  }
  return out;
}

}  // namespace raster
