// A small built-in bitmap font of the ten digits, for the bubble numbers of
// the batch command's debug picture: 5 x 7 cells drawn at twice their size, so
// a number is 14 pixels high and each digit 10 pixels wide with a 2-pixel gap.
#pragma once

#include "raster/image.h"

namespace typeset {

inline constexpr int DIGIT_SCALE = 2;
inline constexpr int DIGIT_HEIGHT = 7 * DIGIT_SCALE;
inline constexpr int DIGIT_ADVANCE = 6 * DIGIT_SCALE;

// Width in pixels of the drawn decimal form of `number` (a leading "-" for a
// negative number takes a digit's place).
int number_width(long long number);

// Draws `number` in `color` with its top-left corner at (x, y); pixels outside
// the image are dropped.
void draw_number(raster::RgbImage& img, int x, int y, long long number, raster::Rgb color);

}  // namespace typeset
