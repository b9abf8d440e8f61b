#include "typeset_bubbles/fill_color.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

#include "typeset_bubbles/erase.h"

namespace {

using raster::BoxI;
using raster::Mask;
using raster::Rgb;
using raster::RgbImage;

// A one-row image of the given pixels.
RgbImage row_of(const std::vector<Rgb>& px) {
  RgbImage img(static_cast<int>(px.size()), 1);
  for (size_t i = 0; i < px.size(); ++i) {
    uint8_t* p = img.at(static_cast<int>(i), 0);
    p[0] = px[i].r, p[1] = px[i].g, p[2] = px[i].b;
  }
  return img;
}

Rgb sample_all(const RgbImage& img) { return typeset::auto_fill_color(img, nullptr, BoxI{0, 0, img.width(), img.height()}); }

TEST(AutoFillColor, QuantisationWinnerTieAndMedian) {
  struct Case {
    const char* name;
    std::vector<Rgb> px;
    Rgb want;
  };
  const Case cases[] = {
      // 239 is level 14, 240 level 15: the three 239s lose to the four of level 15.
      {"239 and 240 differ",
       {{239, 239, 239}, {239, 239, 239}, {239, 239, 239}, {240, 240, 240}, {240, 240, 240}, {250, 250, 250},
        {255, 255, 255}},
       {245, 245, 245}},
      // Equal counts: key 1 (0, 0, 1) beats key 256 (1, 0, 0).
      {"smaller key wins a tie", {{16, 0, 0}, {17, 0, 0}, {0, 0, 16}, {0, 0, 18}}, {0, 0, 17}},
      // Even count: the mean of the two middle values, truncated.
      {"even median truncated", {{200, 201, 202}, {201, 203, 206}}, {200, 202, 204}},
      // Odd count: the middle value of each channel on its own.
      {"channels separately", {{192, 207, 200}, {207, 192, 201}, {200, 200, 202}}, {200, 200, 201}},
  };
  for (const Case& c : cases) EXPECT_EQ(sample_all(row_of(c.px)), c.want) << c.name;
}

TEST(AutoFillColor, PaperBeatsDarkLettering) {
  std::mt19937 rng(1);
  std::uniform_int_distribution<int> noise(-2, 2);
  std::bernoulli_distribution text(0.3);
  RgbImage img(80, 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 80; ++x) {
      uint8_t* p = img.at(x, y);
      if (text(rng)) {
        p[0] = p[1] = p[2] = static_cast<uint8_t>(10 + noise(rng));
      } else {
        p[0] = static_cast<uint8_t>(250 + noise(rng));
        p[1] = static_cast<uint8_t>(248 + noise(rng));
        p[2] = static_cast<uint8_t>(240 + noise(rng));
      }
    }
  const Rgb c = sample_all(img);
  EXPECT_NEAR(c.r, 250, 2);
  EXPECT_NEAR(c.g, 248, 2);
  EXPECT_NEAR(c.b, 240, 2);
}

TEST(AutoFillColor, MaskBoxAndFallback) {
  // Left half red, right half blue, 10 x 4.
  RgbImage img(10, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      uint8_t* p = img.at(x, y);
      p[0] = x < 5 ? 200 : 0;
      p[2] = x < 5 ? 0 : 200;
    }
  const Rgb red{200, 0, 0}, blue{0, 0, 200}, fb{1, 2, 3};
  Mask right(10, 4);
  right.set(8, 2, true);
  // With a mask the box is ignored.
  EXPECT_EQ(typeset::auto_fill_color(img, &right, BoxI{0, 0, 3, 3}, fb), blue);
  EXPECT_EQ(typeset::auto_fill_color(img, nullptr, BoxI{-5, -5, 8, 20}, fb), red);  // clipped
  EXPECT_EQ(typeset::auto_fill_color(img, nullptr, BoxI{7, 1, 100, 100}, fb), blue);
  const Mask empty(10, 4);
  for (const auto& [mask, box] : std::vector<std::pair<const Mask*, std::optional<BoxI>>>{
           {nullptr, std::nullopt},
           {nullptr, BoxI{10, 0, 5, 5}},   // wholly right of the image
           {nullptr, BoxI{-6, 0, 6, 4}},   // ends at the left edge
           {nullptr, BoxI{2, 1, 0, 3}},    // no width
           {nullptr, BoxI{5, 1, -3, 3}},   // negative width
           {&empty, BoxI{0, 0, 10, 4}}}) {  // an empty mask, box ignored
    EXPECT_EQ(typeset::auto_fill_color(img, mask, box, fb), fb);
  }
  const Mask wrong(9, 4, 1);
  EXPECT_THROW(typeset::auto_fill_color(img, &wrong), std::invalid_argument);
}

TEST(EraseArea, PaintsMaskAndBoxAndLeavesTheInputAlone) {
  RgbImage img(8, 6, 50);
  const RgbImage before = img;
  Mask m(8, 6);
  m.set(1, 1, true);
  m.set(2, 4, true);
  const Rgb c{9, 8, 7};
  const RgbImage out = typeset::erase_area(img, &m, BoxI{6, 3, 10, 10}, c);  // box clipped to 6..7 x 3..5
  EXPECT_EQ(img, before);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool painted = m.get(x, y) || (x >= 6 && y >= 3);
      const uint8_t* p = out.at(x, y);
      EXPECT_EQ(Rgb(p[0], p[1], p[2]), painted ? c : Rgb(50, 50, 50)) << x << "," << y;
    }
}

// With the mask's bounds given, the same colour as a scan of the whole mask.
TEST(AutoFillColor, KnownMaskBoundsGiveTheSameColour) {
  std::mt19937 rng(8);
  RgbImage img(60, 40);
  for (size_t i = 0; i < img.byte_count(); ++i) img.data()[i] = static_cast<uint8_t>(200 + rng() % 40);
  Mask m(60, 40);
  for (int y = 12; y < 30; ++y)
    for (int x = 20; x < 47; ++x) m.set(x, y, (x + y) % 3 != 0);
  const raster::Bounds b{20, 12, 47, 30};
  EXPECT_EQ(typeset::auto_fill_color(img, m, b, {1, 2, 3}), typeset::auto_fill_color(img, &m, std::nullopt, {1, 2, 3}));
  // Bounds that hold none of the mask, or lie off the image: the fallback.
  EXPECT_EQ(typeset::auto_fill_color(img, m, raster::Bounds{0, 0, 10, 10}, {1, 2, 3}), Rgb(1, 2, 3));
  EXPECT_EQ(typeset::auto_fill_color(img, m, raster::Bounds{70, 50, 90, 60}, {1, 2, 3}), Rgb(1, 2, 3));
  EXPECT_THROW(typeset::auto_fill_color(img, Mask(5, 5), b), std::invalid_argument);
}

TEST(EraseArea, NothingToPaintGivesAnEqualCopy) {
  RgbImage img(5, 5, 77);
  img.at(2, 2)[1] = 3;
  EXPECT_EQ(typeset::erase_area(img), img);
  EXPECT_EQ(typeset::erase_area(img, nullptr, BoxI{5, 0, 3, 3}), img);
  EXPECT_EQ(typeset::erase_area(img, nullptr, BoxI{-3, -3, 3, 10}), img);
  const Mask wrong(5, 6);
  EXPECT_THROW(typeset::erase_area(img, &wrong), std::invalid_argument);
}

}  // namespace
