/*
 * Sweeps a top-sorted copy of the boxes once, appending to the output and sorting each finished
 * row in place.
 */
#include "typeset_bubbles/reading_order.h"

#include <algorithm>

namespace typeset {

std::vector<DetectedBubble> manga_reading_order(const std::vector<DetectedBubble>& regions, double band_tol) {
  std::vector<DetectedBubble> sorted = regions;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const DetectedBubble& a, const DetectedBubble& b) { return a.bbox.y0 < b.bbox.y0; });
  std::vector<DetectedBubble> out;
  out.reserve(sorted.size());
  auto close_row = [&](size_t begin) {
    std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(begin), out.end(),
                     [](const DetectedBubble& a, const DetectedBubble& b) { return a.cx > b.cx; });
  };
  size_t row_begin = 0;
  double row_bottom = 0;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const DetectedBubble& b = sorted[i];
    const double h = b.bbox.y1 - b.bbox.y0;
    // With a tolerance of 0.45 and a row bottom at 100, a box 40 high joins if its top is at most
    // 82.
    if (i > 0 && b.bbox.y0 <= row_bottom - h * band_tol) {
      row_bottom = std::max(row_bottom, static_cast<double>(b.bbox.y1));
    } else {
      // Must come before the push below, because the sort runs to the end of the output.
      if (i > 0) close_row(row_begin);
      row_begin = out.size();
      row_bottom = b.bbox.y1;
    }
    out.push_back(b);
  }
  // No later box follows to close the last row.
  if (!out.empty()) close_row(row_begin);
  return out;
}

}  // namespace typeset
