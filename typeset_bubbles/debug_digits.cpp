/*
 * Turns a number into decimal text and stamps each character from a fixed bitmap table into the
 * image, enlarging it by repeating cells. Measuring and drawing use the same advance per
 * character, so a caller can size a number first and then place it.
 */
#include "typeset_bubbles/debug_digits.h"

#include <cstdint>
#include <string>

namespace typeset {
namespace {

// Rows top to bottom; bit 4 is the leftmost of the five columns.
constexpr uint8_t kGlyphs[11][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E},  // 0
    {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},  // 1
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F},  // 2
    {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},  // 3
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02},  // 4
    {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},  // 5
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E},  // 6
    {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},  // 7
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E},  // 8
    {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},  // 9
    {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00},  // -
};

}  // namespace

int number_width(long long number) {
  const int n = static_cast<int>(std::to_string(number).size());
  // The last character needs no gap after it, so one scaled column comes off: 42 gives 2 * 12 - 2
  // = 22 pixels.
  return n * DIGIT_ADVANCE - DIGIT_SCALE;
}

void draw_number(raster::RgbImage& img, int x, int y, long long number, raster::Rgb color) {
  const std::string s = std::to_string(number);
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t* g = kGlyphs[s[i] == '-' ? 10 : s[i] - '0'];
    const int gx = x + static_cast<int>(i) * DIGIT_ADVANCE;
    for (int row = 0; row < 7 * DIGIT_SCALE; ++row)
      for (int col = 0; col < 5 * DIGIT_SCALE; ++col) {
        // Integer division repeats each font cell over a 2 x 2 square: col 3 gives 3 / 2 = 1 and
        // so tests bit 0x08.
        if (!(g[row / DIGIT_SCALE] & (0x10 >> (col / DIGIT_SCALE)))) continue;
        const int px = gx + col, py = y + row;
        if (!img.contains(px, py)) continue;
        uint8_t* p = img.at(px, py);
        p[0] = color.r;
        p[1] = color.g;
        p[2] = color.b;
      }
  }
}

}  // namespace typeset
