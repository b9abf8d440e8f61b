// Manga reading order of detected bubbles: rows from top to bottom, and
// within a row from right to left.
#pragma once

#include <vector>

#include "typeset_bubbles/magenta_bubbles.h"

namespace typeset {

inline constexpr double READING_BAND_TOL = 0.45;

// Bubbles are taken by the top of their box (a stable sort). A bubble joins
// the open row when its top lies at least `band_tol` of its own height above
// the row's bottom (top <= bottom - height * band_tol); the row's bottom is
// then the larger of the two. Each row is sorted by cx descending (stable).
std::vector<DetectedBubble> manga_reading_order(const std::vector<DetectedBubble>& regions,
                                                double band_tol = READING_BAND_TOL);

}  // namespace typeset
