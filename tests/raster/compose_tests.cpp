#include "raster/compose.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "raster/base64.h"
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
        const double exact = (p * (255.0 - a) + c * a) / 255.0;
        ASSERT_EQ(page.data()[0], static_cast<int>(std::floor(exact + 0.5))) << p << " " << c << " " << a;
      }
  RgbImage page(4, 4, 100);
  RgbaImage tile(3, 3);
  for (size_t i = 3; i < tile.byte_count(); i += 4) tile.data()[i] = 255;
  raster::paste_rgba(page, tile, -2, 2);  // only one column, two rows land
  int changed = 0;
  for (size_t i = 0; i < page.byte_count(); i += 3) changed += page.data()[i] == 0;
  EXPECT_EQ(changed, 2);
  // Far off the page: nothing lands, and the clipping arithmetic does not overflow.
  const RgbImage before = page;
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
  EXPECT_EQ(*b, (raster::Bounds{2, 3, 7, 6}));
  RgbaImage s = raster::shifted(t, 4, -3);
  EXPECT_EQ(s.at(6, 0)[3], 1);
  EXPECT_EQ(*raster::alpha_bounds(s), (raster::Bounds{6, 0, 7, 1}));  // (6,5) moved past the edge
  EXPECT_FALSE(raster::alpha_bounds(raster::shifted(t, INT_MAX, INT_MAX)));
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
  for (std::string s : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    std::vector<uint8_t> b(s.begin(), s.end());
    auto enc = raster::base64_encode(b);
    auto dec = raster::base64_decode(enc);
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, b);
  }
  EXPECT_EQ(raster::base64_encode(std::vector<uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
  EXPECT_FALSE(raster::base64_decode("Zm9v!"));
  EXPECT_FALSE(raster::base64_decode("Zg==Zg"));
}

}  // namespace
