// Magenta bubble detection. The page generator can flood-fill empty bubbles
// with pure magenta (#FF00FF); these functions find those bubbles, the area to
// paint over (the magenta plus its antialiased pink fringe, stopped by the
// bubble's dark outline) and each bubble's text box.
#pragma once

#include <vector>

#include "raster/image.h"
#include "typeset_bubbles/mask_runs.h"

namespace typeset {

inline constexpr int MAGENTA_GROW = 14;            // growth steps beyond the magenta
inline constexpr int MAGENTA_MIN_AREA = 900;       // smallest component that is a bubble
inline constexpr double MAGENTA_CLOSE_RATIO = 0.13;
inline constexpr double MAGENTA_INSET_RATIO = 0.06;

// Colour tests, in signed integers.
inline bool is_strict_magenta(int r, int g, int b) {
  return r > 165 && b > 165 && g < 120 && (r < b ? r : b) - g > 70;
}
inline bool is_dark(int r, int g, int b) { return r + g + b < 300; }

struct MagentaMasks {
  raster::Mask strict;  // magenta
  raster::Mask dark;    // outlines and other dark strokes
};
MagentaMasks magenta_masks(const raster::RgbImage& img_rgb);
// The strict mask alone, as runs, in one pass over the page.
RunMask strict_magenta_runs(const raster::RgbImage& img_rgb);

// The area to paint over: the strict mask with its holes filled (4-connected),
// then `grow` times dilated by the 3 x 3 square with every dark pixel removed
// after each step. With grow >= 1 no dark pixel belongs to the result. Throws
// std::invalid_argument when the two masks differ in size.
raster::Mask build_erase_mask(const raster::Mask& strict, const raster::Mask& dark, int grow = MAGENTA_GROW);

// A bubble's bounding box; all four edges inclusive.
struct BubbleBBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  friend bool operator==(const BubbleBBox&, const BubbleBBox&) = default;
};

struct DetectedBubble {
  long long area = 0;  // pixels of the cleaned magenta component
  BubbleBBox bbox;
  raster::BoxI box;    // text box (x, y, w, h) in page pixels
  double cx = 0, cy = 0;  // mean column and row of the component's pixels
  friend bool operator==(const DetectedBubble&, const DetectedBubble&) = default;
};

struct BubbleDetection {
  std::vector<DetectedBubble> bubbles;  // in component-number (scan) order
  raster::Mask erase;                   // the page-sized erase area
};

// Finds the bubbles: the strict mask is opened by the 3 x 3 square, labelled
// (4-connectivity, scan order) and every component of at least `min_area`
// pixels becomes a bubble whose text box is text_box_from_mask of its crop.
// The erase area (default growth) also covers the smaller specks. A page
// without magenta gives no bubbles and an empty area.
BubbleDetection detect_bubbles(const raster::RgbImage& img_rgb, int min_area = MAGENTA_MIN_AREA,
                               double close_ratio = MAGENTA_CLOSE_RATIO,
                               double inset_ratio = MAGENTA_INSET_RATIO);

// The same detection with the erase area kept as runs, which is what a page
// pipeline paints: no page-sized mask is made. The bubbles' text boxes are
// computed on up to `threads` threads (see worker_pool.h); the result does
// not depend on it.
struct RunDetection {
  std::vector<DetectedBubble> bubbles;
  RunMask erase;
};
RunDetection detect_bubbles_runs(const raster::RgbImage& img_rgb, int min_area = MAGENTA_MIN_AREA,
                                 double close_ratio = MAGENTA_CLOSE_RATIO,
                                 double inset_ratio = MAGENTA_INSET_RATIO, unsigned threads = 1);

// Sets every pixel of `area` to `color`, in place.
void paint_runs(raster::RgbImage& img, const RunMask& area, raster::Rgb color);

}  // namespace typeset
