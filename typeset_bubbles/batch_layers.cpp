/*
 * Cuts each erase run against the grown boxes in index order, carries the uncovered pieces on to
 * the next box, and turns each box's share and the final leftovers into layers of one colour.
 */
#include "typeset_bubbles/batch_layers.h"

#include <algorithm>

namespace typeset {

void split_erase(const RunMask& erase, const std::vector<BubbleBBox>& boxes, int grow, raster::Rgb colour,
                 std::vector<raster::PlacedLayer>& per_bubble, raster::PlacedLayer& other) {
  std::vector<std::vector<Run>> owned(boxes.size());
  std::vector<Run> rest, pieces, next;
  for (const Run& run : erase.runs) {
    pieces.assign(1, run);
    for (size_t i = 0; i < boxes.size() && !pieces.empty(); ++i) {
      const BubbleBBox& b = boxes[i];
      if (run.y < b.y0 - grow || run.y > b.y1 + grow) continue;
      const int bx0 = b.x0 - grow, bx1 = b.x1 + grow + 1;  // exclusive end
      next.clear();
      // With `grow` 2, a box from x 10 to 19 covers [8, 22): a run [0, 100) gives it that part and
      // passes on [0, 8) and [22, 100).
      for (const Run& p : pieces) {
        const int a = std::max(p.x0, bx0), z = std::min(p.x1, bx1);
        if (a >= z) {
          next.push_back(p);
          continue;
        }
        owned[i].push_back({p.y, a, z});
        if (p.x0 < a) next.push_back({p.y, p.x0, a});
        if (z < p.x1) next.push_back({p.y, z, p.x1});
      }
      pieces.swap(next);
    }
    rest.insert(rest.end(), pieces.begin(), pieces.end());
  }
  per_bubble.clear();
  // A box that got no runs still adds a layer, so per_bubble[i] keeps matching boxes[i].
  for (const std::vector<Run>& runs : owned) per_bubble.push_back(runs_layer(runs, colour));
  other = runs_layer(rest, colour);
}

}  // namespace typeset
