/*
 * Checks the pixel arithmetic of pasting, turning, shifting and stacking RGBA tiles, mostly by
 * comparing the integer results with the same formula in floating point. A PlacedLayer is a tile
 * with a position on the page; the tests follow it as coverage is blended in, as it grows to take
 * another layer, and as it is cropped and clipped down to nothing. The last two tests cover the
 * UTF-8 and Base64 helpers, including input they must refuse.
 */
#include "raster/compose.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "raster/base64.h"
#include "raster/placed_layer.h"
#include "raster/utf8.h"

namespace {

using raster::RgbaImage;
using raster::RgbImage;

TEST(Compose, PasteRoundsToNearestAndClips) {
  // Every (page, colour, alpha) triple against the real-number blend.
  for (int p : {0, 17, 128, 255})
    for (int c : {0, 20, 200, 255})
      for (int a = 0; a < 256; ++a) {
        RgbImage page(1, 1, static_cast<uint8_t>(p));
        RgbaImage tile(1, 1);
        uint8_t* t = tile.data();
        t[0] = t[1] = t[2] = static_cast<uint8_t>(c);
        t[3] = static_cast<uint8_t>(a);
        raster::paste_rgba(page, tile, 0, 0);
        // For page 17, colour 200 and alpha 128 this is (17 * 127 + 200 * 128) / 255 = 108.86, so
        // the stored byte has to be 109.
        const double exact = (p * (255.0 - a) + c * a) / 255.0;
        ASSERT_EQ(page.data()[0], static_cast<int>(std::floor(exact + 0.5))) << p << " " << c << " " << a;
      }
  RgbImage page(4, 4, 100);
  RgbaImage tile(3, 3);
  // Only the alpha bytes are set, so the tile is opaque black and shows up as zeros on the page of
  // 100.
  for (size_t i = 3; i < tile.byte_count(); i += 4) tile.data()[i] = 255;
  // The tile's columns fall on -2, -1 and 0 and its rows on 2, 3 and 4, so the 4 by 4 page
  // receives column 0 in rows 2 and 3.
  raster::paste_rgba(page, tile, -2, 2);  // only one column, two rows land
  int changed = 0;
  for (size_t i = 0; i < page.byte_count(); i += 3) changed += page.data()[i] == 0;
  EXPECT_EQ(changed, 2);
  // Far off the page: nothing lands, and the clipping arithmetic does not overflow.
  const RgbImage before = page;
  // Adding the tile's width of 3 to this position would exceed the range of int.
  raster::paste_rgba(page, tile, INT_MAX - 1, INT_MAX - 1);
  EXPECT_EQ(page, before);
}

TEST(Compose, QuarterTurnIsExactTransposition) {
  RgbaImage t(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) t.at(x, y)[0] = static_cast<uint8_t>(10 * y + x);
  RgbaImage r = raster::rotate_quarter_cw(t);
  ASSERT_EQ(r.width(), 2);
  ASSERT_EQ(r.height(), 3);
  // The top-left pixel t(0, 0) must arrive at r(1, 0), the top right, which makes the turn
  // clockwise.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(r.at(x, y)[0], t.at(y, 1 - x)[0]);
  // Four turns give the original back.
  EXPECT_EQ(raster::rotate_quarter_cw(raster::rotate_quarter_cw(raster::rotate_quarter_cw(r))), t);
}

TEST(Compose, AlphaBoundsAndShift) {
  RgbaImage t(10, 8);
  EXPECT_FALSE(raster::alpha_bounds(t));
  t.at(2, 3)[3] = 1;
  t.at(6, 5)[3] = 200;
  auto b = raster::alpha_bounds(t);
  ASSERT_TRUE(b);
  // The right and bottom bounds are exclusive: the last pixel with any alpha is (6, 5), which
  // gives 7 and 6. An alpha of 1 already counts.
  EXPECT_EQ(*b, (raster::Bounds{2, 3, 7, 6}));
  // (2, 3) moves to (6, 0). (6, 5) would land at (10, 2), outside the width of 10, and is lost.
  RgbaImage s = raster::shifted(t, 4, -3);
  EXPECT_EQ(s.at(6, 0)[3], 1);
  EXPECT_EQ(*raster::alpha_bounds(s), (raster::Bounds{6, 0, 7, 1}));  // (6,5) moved past the edge
  EXPECT_FALSE(raster::alpha_bounds(raster::shifted(t, INT_MAX, INT_MAX)));
}

TEST(PlacedLayer, CoverageBlendsAsStraightAlphaSrcOver) {
  // Every (layer colour, layer alpha, coverage) against the real-number src-over.
  for (int dc : {0, 90, 255})
    for (int da : {0, 1, 60, 254, 255})
      for (int a = 0; a < 256; a += 3) {
        raster::PlacedLayer layer{10, 20, RgbaImage(1, 1)};
        uint8_t* d = layer.pixels.data();
        d[0] = d[1] = d[2] = static_cast<uint8_t>(dc);
        d[3] = static_cast<uint8_t>(da);
        const uint8_t cov = static_cast<uint8_t>(a);
        raster::blend_coverage(layer, &cov, 1, 10, 20, 1, 1, {200, 30, 0});
        // With layer colour 90, layer alpha 60 and coverage 51, the new alpha is 51 + 60 * 0.8 =
        // 99, and the first channel lies near 146.7.
        const double fa = a / 255.0, fd = da / 255.0, out = fa + fd * (1 - fa);
        // When both alphas are zero the colour has no defined value and the division below would
        // be by zero, so only the alpha is checked.
        if (out == 0) {
          EXPECT_EQ(d[3], 0);
          continue;
        }
        EXPECT_EQ(d[3], static_cast<int>(std::nearbyint(255 * out))) << dc << " " << da << " " << a;
        for (int k = 0; k < 3; ++k) {
          const double c = (k == 0 ? 200 : k == 1 ? 30 : 0);
          EXPECT_NEAR(d[k], (c * fa + dc * fd * (1 - fa)) / out, 0.5 + 1e-9) << dc << " " << da << " " << a;
        }
      }
}

TEST(PlacedLayer, StackingGrowsToBothAndMatchesPastingInTurn) {
  RgbaImage low(4, 3), high(3, 4);
  for (size_t i = 0; i < low.byte_count(); ++i) low.data()[i] = static_cast<uint8_t>(i * 53 % 256);
  for (size_t i = 0; i < high.byte_count(); ++i) high.data()[i] = static_cast<uint8_t>(i * 91 % 256);
  raster::PlacedLayer below{2, 5, low};
  const raster::PlacedLayer above{4, 3, high};
  // The lower layer covers x 2 to 5 and y 5 to 7, the upper one x 4 to 6 and y 3 to 6. Together
  // they span x 2 to 6 and y 3 to 7, hence 5 by 5 at (2, 3).
  raster::stack_over(below, above);
  EXPECT_EQ(below.x, 2);
  EXPECT_EQ(below.y, 3);
  EXPECT_EQ(below.pixels.width(), 5);
  EXPECT_EQ(below.pixels.height(), 5);
  RgbImage one(10, 10, 77), turn(10, 10, 77);
  raster::composite(one, below);
  raster::paste_rgba(turn, low, 2, 5);
  raster::paste_rgba(turn, high, 4, 3);
  // The two routes round at different steps, so a difference of up to 2 is accepted.
  for (size_t i = 0; i < one.byte_count(); ++i) EXPECT_NEAR(one.data()[i], turn.data()[i], 2) << i;
  // An empty layer takes the other; stacking nothing changes nothing.
  raster::PlacedLayer empty;
  raster::stack_over(empty, above);
  EXPECT_EQ(empty, above);
  raster::stack_over(empty, raster::PlacedLayer{});
  EXPECT_EQ(empty, above);
}

TEST(PlacedLayer, CropAndClip) {
  RgbaImage px(6, 5);
  px.at(2, 1)[3] = 9;
  px.at(4, 3)[3] = 200;
  raster::PlacedLayer l{-3, 10, px};
  // The inked pixels (2, 1) and (4, 3) span 3 by 3. The position moves by the cut margin, from
  // (-3, 10) to (-1, 11), so the ink stays where it was on the page.
  raster::crop_to_content(l);
  EXPECT_EQ(l.x, -1);
  EXPECT_EQ(l.y, 11);
  EXPECT_EQ(l.pixels.width(), 3);
  EXPECT_EQ(l.pixels.height(), 3);
  EXPECT_EQ(l.pixels.at(0, 0)[3], 9);
  // The column at x = -1 is cut off, which moves the remaining inked pixel from (2, 2) to (1, 2)
  // within the tile.
  raster::clip_to_page(l, 100, 100);
  EXPECT_EQ(l.x, 0);
  EXPECT_EQ(l.pixels.width(), 2);
  EXPECT_EQ(l.pixels.at(1, 2)[3], 200);
  raster::clip_to_page(l, 1, 100);  // left of the ink only
  EXPECT_EQ(l.pixels.width(), 1);
  // The layer starts at row 11, below a page of height 5. The result equals a default layer,
  // position included.
  raster::clip_to_page(l, 100, 5);  // above the page's end: nothing left
  EXPECT_EQ(l, raster::PlacedLayer{});
  raster::PlacedLayer clear{0, 0, RgbaImage(4, 4)};
  raster::crop_to_content(clear);
  EXPECT_EQ(clear, raster::PlacedLayer{});
}

TEST(Text, Utf8CountsCodePoints) {
  const std::string s = "3列 × 最大7字🖊";
  EXPECT_EQ(raster::utf8_length(s), 10u);
  EXPECT_EQ(raster::utf8_decode(s).size(), 10u);
  EXPECT_EQ(raster::utf8_encode(raster::utf8_decode(s)), s);
  EXPECT_EQ(raster::utf8_prefix(s, 2), "3列");
  EXPECT_FALSE(raster::is_valid_utf8("\xC0\x80"));      // overlong
  EXPECT_FALSE(raster::is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(raster::is_valid_utf8("\xE3\x81"));      // cut short
  EXPECT_THROW(raster::utf8_decode("a\xFF"), std::invalid_argument);
}

TEST(Text, Base64RoundTrip) {
  // Lengths 0 to 6 include every remainder modulo 3, and so each form of padding.
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    std::vector<uint8_t> b(s.begin(), s.end());
    auto enc = raster::base64_encode(b);
    auto dec = raster::base64_decode(enc);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, b);
  }
  EXPECT_EQ(raster::base64_encode(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  EXPECT_FALSE(raster::base64_decode("Zm9v!"));
  // Characters after the padding make the text invalid, even though "Zg==" alone would decode.
  EXPECT_FALSE(raster::base64_decode("Zg==Zg"));
}

}  // namespace
