// The border around a block, the row and column pitches and the fallback face:
// the border's coverage and the block's ink against brute-force references on small
// rasters, and the drawing on small pages with the Debian fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "raster/compose.h"
#include "raster/outline_alpha.h"
#include "support/test_support.h"
#include "typeset_bubbles/block_tiles.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/glyph_tiles.h"

using namespace typeset;
using raster::GrayImage;
using raster::Mask;
using testing_support::kIpaexGothic;

namespace {

constexpr const char* kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
constexpr raster::Rgb kWhite{255, 255, 255};

raster::RgbImage white_page(int w, int h) { return raster::RgbImage(w, h, 255); }

// A page whose every byte differs from its neighbours, so that any stray write shows.
raster::RgbImage busy_page(int w, int h) {
  raster::RgbImage img(w, h);
  for (size_t i = 0; i < img.byte_count(); ++i) img.data()[i] = static_cast<uint8_t>(i * 37 % 251);
  return img;
}

bool is(const raster::RgbImage& img, int x, int y, raster::Rgb c) {
  const uint8_t* p = img.at(x, y);
  return p[0] == c.r && p[1] == c.g && p[2] == c.b;
}

// Pixels that are not `c`.
Mask differs_from(const raster::RgbImage& img, raster::Rgb c) {
  Mask m(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) m.set(x, y, !is(img, x, y, c));
  return m;
}

Mask equal_to(const raster::RgbImage& img, raster::Rgb c) {
  Mask m(img.width(), img.height());
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) m.set(x, y, is(img, x, y, c));
  return m;
}

std::optional<raster::Bounds> bounds_of(const Mask& m) {
  int x0 = m.width(), y0 = m.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      if (m.get(x, y)) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  if (x1 < 0) return std::nullopt;
  return raster::Bounds{x0, y0, x1 + 1, y1 + 1};
}

TextStyle ipaex(std::optional<double> size = std::nullopt, bool overflow = false) {
  TextStyle s = font_style(kIpaexGothic);
  s.force_size = size;
  s.allow_overflow = overflow;
  return s;
}

// ---- the border's coverage ----

// 255 * o rounded to nearest, a tie to the even neighbour, whatever the rounding mode.
uint8_t round_half_even_255(double o) {
  const double v = 255.0 * o, fl = std::floor(v), frac = v - fl;
  double r = fl;
  if (frac > 0.5 || (frac == 0.5 && std::fmod(fl, 2.0) != 0.0)) r = fl + 1;
  return static_cast<uint8_t>(r);
}

// Straight from the definition: every pixel against every set pixel.
GrayImage brute_outline(const Mask& m, int width) {
  GrayImage out(m.width(), m.height(), 0);
  if (width < 1) return out;
  const int w = std::min(width, raster::kMaxOutlineWidth);
  std::vector<std::pair<int, int>> set;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x)
      if (m.get(x, y)) set.push_back({x, y});
  if (set.empty()) return out;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      long best = -1;
      for (auto [sx, sy] : set) {
        const long d2 = static_cast<long>(sx - x) * (sx - x) + static_cast<long>(sy - y) * (sy - y);
        if (best < 0 || d2 < best) best = d2;
      }
      const double o = std::clamp(w + 0.5 - std::sqrt(static_cast<double>(best)), 0.0, 1.0);
      *out.at(x, y) = round_half_even_255(o);
    }
  return out;
}

// The first pixel where two coverages differ, for the failure message.
std::string first_difference(const GrayImage& got, const GrayImage& want) {
  if (got.width() != want.width() || got.height() != want.height())
    return "size " + std::to_string(got.width()) + "x" + std::to_string(got.height()) + " vs " +
           std::to_string(want.width()) + "x" + std::to_string(want.height());
  for (int y = 0; y < got.height(); ++y)
    for (int x = 0; x < got.width(); ++x)
      if (*got.at(x, y) != *want.at(x, y))
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(*got.at(x, y)) +
               " instead of " + std::to_string(*want.at(x, y));
  return "none";
}

Mask single_pixel(int w, int h, int x, int y) {
  Mask m(w, h);
  m.set(x, y, true);
  return m;
}

Mask sloped_line() {
  Mask m(46, 34);
  for (int x = 4; x < 40; ++x) m.set(x, 6 + (x * 5) / 9, true);
  return m;
}

// A disc with a bite out of it and a one-pixel spur: concave corners and a thin tip.
Mask blob() {
  Mask m(48, 44);
  for (int y = 0; y < 44; ++y)
    for (int x = 0; x < 48; ++x) {
      const int dx = x - 22, dy = y - 20, bx = x - 27, by = y - 16;
      if (dx * dx + dy * dy <= 64 && bx * bx + by * by > 9) m.set(x, y, true);
    }
  for (int x = 30; x < 36; ++x) m.set(x, 28, true);
  return m;
}

// Ink on all four edges, a corner included: nothing beyond the raster counts as ink.
Mask edges() {
  Mask m(40, 30);
  for (int y = 8; y < 14; ++y) m.set(0, y, true);
  m.set(39, 29, true);
  for (int x = 15; x < 22; ++x) m.set(x, 0, true);
  m.set(25, 29, true);
  m.set(39, 3, true);
  return m;
}

Mask random_sparse(unsigned seed) {
  std::mt19937 rng(seed);
  return testing_support::random_mask(rng, 37, 29, 0.03);
}

TEST(OutlineAlpha, EqualsTheExactDistanceEverywhere) {
  struct Case {
    const char* what;
    Mask mask;
    std::vector<int> widths;
  };
  // 11 and 12 sit either side of the switch from byte lanes to 16-bit lanes.
  const std::vector<int> common{1, 2, 3, 4, 11, 12, 20};
  const std::vector<Case> cases = {
      {"single pixel", single_pixel(45, 41, 21, 19), common},
      {"sloped line", sloped_line(), common},
      {"blob", blob(), common},
      {"ink on the edges", edges(), common},
      {"random sparse 1", random_sparse(3), common},
      {"random sparse 2", random_sparse(4), {1, 5, 11, 12, 13}},
      {"empty", Mask(23, 17), common},
      {"full", Mask(9, 7, 1), {1, 12}},
      // The reach of a wide border, and a width past the cap, along one long row.
      {"wide border", single_pixel(150, 5, 7, 2), {59, 60, 61}},
      {"capped width", single_pixel(231, 3, 3, 1), {100, 150, 1000}},
      {"one column", single_pixel(1, 30, 0, 11), {2, 12}},
  };
  for (const Case& c : cases)
    for (int w : c.widths) {
      const GrayImage got = raster::outline_alpha(c.mask, w), want = brute_outline(c.mask, w);
      EXPECT_TRUE(got == want) << c.what << ", width " << w << ": first difference " << first_difference(got, want);
    }
}

TEST(OutlineAlpha, CoverageAroundOnePixel) {
  // A pixel (w, 0) away lies at d = w exactly: coverage 0.5, which is 127.5 and goes to
  // 128; one closer is solid, one further is clear; (3, 4) is at d = 5 too.
  for (int w : {1, 2, 4, 5, 11, 12, 20}) {
    const Mask m = single_pixel(60, 60, 25, 27);
    const GrayImage a = raster::outline_alpha(m, w);
    EXPECT_EQ(*a.at(25 + w, 27), 128) << w;
    EXPECT_EQ(*a.at(25, 27 - w), 128) << w;
    EXPECT_EQ(*a.at(25 - w + 1, 27), 255) << w;
    EXPECT_EQ(*a.at(25, 27 + w + 1), 0) << w;
    EXPECT_EQ(*a.at(25, 27), 255) << w;
    if (w == 5) {
      EXPECT_EQ(*a.at(28, 31), 128);
      EXPECT_EQ(*a.at(29, 31), 0);  // d = sqrt(32) = 5.66: 255 * (5.5 - 5.66) < 0
    }
  }
  // Between the full and the clear ring, d = sqrt(2) with w = 1: 255 * (1.5 - 1.414) = 21.9.
  EXPECT_EQ(*raster::outline_alpha(single_pixel(5, 5, 2, 2), 1).at(3, 3), 22);
}

TEST(OutlineAlpha, NoBorderBelowOneAndStorageReused) {
  const Mask m = blob();
  for (int w : {0, -1, -1000}) {
    const GrayImage a = raster::outline_alpha(m, w);
    EXPECT_EQ(a.width(), m.width());
    EXPECT_EQ(a.height(), m.height());
    EXPECT_TRUE(a == GrayImage(m.width(), m.height(), 0)) << w;
  }
  EXPECT_TRUE(raster::outline_alpha(Mask(), 3).empty());
  EXPECT_TRUE(raster::outline_alpha(Mask(0, 5), 3).empty());

  // An output that held a larger, dirty raster ends up exactly like a fresh one.
  GrayImage out(90, 90, 77);
  raster::outline_alpha(m, 4, out);
  EXPECT_TRUE(out == raster::outline_alpha(m, 4));
  raster::outline_alpha(m, 0, out);
  EXPECT_TRUE(out == GrayImage(m.width(), m.height(), 0));
}

// ---- the block's ink ----

struct Patch {
  int side;            // of the tile
  int x, y;            // of the tile's top-left pixel on the page
  GrayImage coverage;  // put into the tile at (px, py)
  int px, py;
};

// The coverage a patch puts at page pixel (x, y).
int coverage_at(const Patch& p, int x, int y) {
  const int cx = x - p.x - p.px, cy = y - p.y - p.py;
  if (cx < 0 || cy < 0 || cx >= p.coverage.width() || cy >= p.coverage.height()) return 0;
  return *p.coverage.at(cx, cy);
}

BlockTiles keep(const std::vector<Patch>& patches) {
  BlockTiles kept;
  CoverageTile tile;
  for (const Patch& p : patches) {
    tile.reset(p.side);
    tile.put(p.coverage.data(), p.coverage.width(), p.coverage.height(), p.coverage.width(), p.px, p.py);
    kept.add(tile, p.x, p.y, {1, 2, 3});
  }
  return kept;
}

// Exactly: 1 - prod(1 - a_i / 255) >= 1/2, that is 2 * prod(255 - a_i) <= 255^n.
Mask brute_ink(const std::vector<Patch>& patches, const raster::Bounds& area) {
  Mask m(area.width(), area.height());
  for (int y = area.y0; y < area.y1; ++y)
    for (int x = area.x0; x < area.x1; ++x) {
      long long left = 1, all = 1;
      for (const Patch& p : patches) left *= 255 - coverage_at(p, x, y), all *= 255;
      m.set(x - area.x0, y - area.y0, 2 * left <= all);
    }
  return m;
}

GrayImage flat(int w, int h, uint8_t a) { return GrayImage(w, h, a); }

TEST(BlockInk, CoveragesCombineAsSrcOverAndReachOneHalf) {
  // One column per stack of coverages, one tile per layer of the stacks.
  struct Stack {
    std::vector<int> a;
    bool ink;
  };
  const std::vector<Stack> stacks = {
      {{128, 0, 0}, true},   {{127, 0, 0}, false},  {{0, 0, 128}, true},   {{75, 75, 0}, true},
      {{74, 75, 0}, false},  {{74, 76, 0}, true},   {{127, 1, 0}, true},   // 128 * 254 = 32512 <= 32512.5
      {{1, 127, 0}, true},   {{126, 2, 0}, false},  {{53, 53, 53}, true},  {{52, 52, 52}, false},
      {{0, 0, 0}, false},    {{255, 0, 0}, true},   {{0, 0, 255}, true},   {{100, 0, 46}, true},
      {{100, 0, 45}, false},
  };
  const int n = static_cast<int>(stacks.size());
  std::vector<Patch> patches;
  for (size_t layer = 0; layer < 3; ++layer) {
    GrayImage row(n, 1, 0);
    for (int i = 0; i < n; ++i) *row.at(i, 0) = static_cast<uint8_t>(stacks[static_cast<size_t>(i)].a[layer]);
    patches.push_back({n + 2, 5, 7, row, 0, 0});
  }
  const BlockTiles kept = keep(patches);
  Mask got;
  kept.ink({5, 7, 5 + n, 8}, got);
  ASSERT_EQ(got.width(), n);
  ASSERT_EQ(got.height(), 1);
  for (int i = 0; i < n; ++i) {
    const Stack& s = stacks[static_cast<size_t>(i)];
    EXPECT_EQ(got.get(i, 0), s.ink) << s.a[0] << ", " << s.a[1] << ", " << s.a[2];
  }
  EXPECT_TRUE(got == brute_ink(patches, {5, 7, 5 + n, 8}));
}

TEST(BlockInk, TilesReachingPastTheArea) {
  // Two flat patches of 75 (each alone below one half, together above it), a scrambled
  // ramp whose every row and column crosses one half many times (so a tile read one
  // pixel off shows), and tiles hanging off every side of the area; the patches sit
  // inside their tiles away from the top-left corner.
  GrayImage ramp(16, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) *ramp.at(x, y) = static_cast<uint8_t>((37 * x + 23 * y) % 256);
  const std::vector<Patch> patches = {
      {12, 2, 3, flat(8, 6, 75), 1, 2},
      {10, 6, 5, flat(7, 7, 75), 0, 1},
      {20, -9, 10, ramp, 3, 0},   // past the left edge
      {20, 14, -11, ramp, 2, 1},  // past the top edge
      {18, 20, 15, ramp, 0, 0},   // past the right and bottom edges
      {8, 40, 40, flat(4, 4, 255), 1, 1},  // nowhere near
  };
  const BlockTiles kept = keep(patches);
  for (const raster::Bounds& area :
       {raster::Bounds{-3, -2, 27, 24}, raster::Bounds{0, 0, 40, 40}, raster::Bounds{7, 6, 9, 9}}) {
    Mask got;
    kept.ink(area, got);
    const Mask want = brute_ink(patches, area);
    EXPECT_TRUE(got == want) << "area " << area.x0 << "," << area.y0 << " .. " << area.x1 << "," << area.y1 << "\n"
                             << testing_support::mask_picture(got) << "instead of\n"
                             << testing_support::mask_picture(want);
  }
  // The overlap of the two flat patches is ink; either alone is not.
  Mask m;
  kept.ink({0, 0, 14, 14}, m);
  EXPECT_TRUE(m.get(7, 7));
  EXPECT_FALSE(m.get(4, 6));
  EXPECT_FALSE(m.get(11, 11));

  Mask empty_area(3, 3, 1);
  kept.ink({5, 5, 5, 9}, empty_area);
  EXPECT_TRUE(empty_area.empty());

  // The kept rectangles are the patches' rectangles, placed on the page.
  const std::optional<raster::Bounds> b = kept.bounds();
  ASSERT_TRUE(b);
  EXPECT_EQ(*b, (raster::Bounds{-6, -10, 45, 45}));
  EXPECT_FALSE(keep({{8, 0, 0, GrayImage(), 1, 1}}).bounds());  // an untouched tile is not kept
}

// ---- the border in a drawing ----

constexpr raster::Rgb kText{10, 20, 30}, kBorder{250, 40, 40};

// Three dense glyphs in one column, closer than their height so their cells overlap.
TextStyle tight_column(int outline) {
  TextStyle s = ipaex(30);
  s.row_pitch = 0.6;
  s.color = kText;
  s.outline_width = outline;
  s.outline_color = kBorder;
  return s;
}

TEST(OutlineDrawing, FillsLandOverEveryBorder) {
  const int w = 5;
  const TextBox box{20, 20, 100, 130}, inner{25, 25, 90, 120};
  const std::string text = "黒鬱黒";
  const std::vector<std::string> alone = {"黒　　", "　鬱　", "　　黒"};

  raster::RgbImage outlined = white_page(140, 170);
  const auto r = draw_text_in_box(outlined, box, text, tight_column(w));
  ASSERT_TRUE(r && r->size == 30 && r->cols == 1 && r->rows == 3);

  // Each glyph drawn alone without a border, where the block puts it.
  std::vector<Mask> full, inked;
  Mask any_full(140, 170);
  for (const std::string& t : alone) {
    raster::RgbImage page = white_page(140, 170);
    const auto ra = draw_text_in_box(page, inner, t, tight_column(0));
    ASSERT_TRUE(ra && ra->size == r->size && ra->cols == r->cols && ra->rows == r->rows) << t;
    full.push_back(equal_to(page, kText));  // with this colour on white: coverage 255 exactly
    inked.push_back(differs_from(page, kWhite));
    for (size_t i = 0; i < any_full.pixel_count(); ++i) any_full.data()[i] |= full.back().data()[i];
  }

  // The fixture matters only if a neighbour's border reaches into a glyph's full ink.
  int contested = 0;
  for (size_t i = 0; i < full.size(); ++i)
    for (size_t j = 0; j < full.size(); ++j) {
      if (i == j) continue;
      const GrayImage reach = raster::outline_alpha(inked[j], w);
      for (size_t k = 0; k < full[i].pixel_count(); ++k) contested += full[i].data()[k] && reach.data()[k] == 255;
    }
  EXPECT_GT(contested, 100);

  // Every fully covered pixel keeps the text colour exactly.
  int wrong = 0, first_x = -1, first_y = -1;
  for (int y = 0; y < outlined.height(); ++y)
    for (int x = 0; x < outlined.width(); ++x)
      if (any_full.get(x, y) && !is(outlined, x, y, kText) && wrong++ == 0) first_x = x, first_y = y;
  EXPECT_EQ(wrong, 0) << "first at (" << first_x << ", " << first_y << ")";

  // The border: solid where no glyph touches and full ink lies within w - 0.5, and
  // nothing at all beyond w + 0.5 of the ink.
  Mask none_inked(140, 170, 1);
  for (const Mask& m : inked)
    for (size_t k = 0; k < m.pixel_count(); ++k) none_inked.data()[k] &= !m.data()[k];
  const GrayImage solid = raster::outline_alpha(any_full, w);
  Mask all_inked(140, 170);
  for (size_t k = 0; k < all_inked.pixel_count(); ++k) all_inked.data()[k] = !none_inked.data()[k];
  const GrayImage reach = raster::outline_alpha(all_inked, w + 1);
  int solid_border = 0, astray = 0, missing = 0;
  for (int y = 0; y < outlined.height(); ++y)
    for (int x = 0; x < outlined.width(); ++x) {
      if (none_inked.get(x, y) && *solid.at(x, y) == 255) {
        ++solid_border;
        missing += !is(outlined, x, y, kBorder);
      }
      astray += *reach.at(x, y) == 0 && !is(outlined, x, y, kWhite);
    }
  EXPECT_GT(solid_border, 500);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(astray, 0);
}

TEST(OutlineDrawing, NoWidthLettersExactlyAsWithoutTheFields) {
  TextStyle plain = ipaex();
  plain.color = kText;
  for (int width : {0, -4}) {
    TextStyle none = plain;
    none.outline_width = width;
    none.outline_color = {1, 2, 3};
    for (const char* text : {"今日は*12*時、駅で。", "あ"}) {
      raster::RgbImage a = busy_page(130, 170), b = a;
      const auto ra = draw_text_in_box(a, {10.5, 7.25, 110, 150}, text, plain);
      const auto rb = draw_text_in_box(b, {10.5, 7.25, 110, 150}, text, none);
      ASSERT_TRUE(ra && rb);
      EXPECT_EQ(ra->size, rb->size);
      EXPECT_TRUE(a == b) << text << ", width " << width;
    }
  }
}

TEST(OutlineDrawing, FitsTheBoxShrunkOnEverySide) {
  struct Case {
    TextBox box;
    const char* text;
    int width;
    std::optional<double> force;
  };
  const std::vector<Case> cases = {
      {{10, 10, 120, 200}, "今日はいい天気ですね", 3, std::nullopt},
      {{10, 10, 120, 200}, "今日はいい天気ですね", 12, std::nullopt},
      {{0.5, 3.25, 77.5, 130}, "あいうえおかきくけこさし", 1, std::nullopt},
      {{6, 4, 60, 60}, "あ", 8, 40},  // 40 fits 60 but not the 44 left: a smaller size
      {{4, 4, 150, 90}, "ちょっと\n待って！", 20, std::nullopt},
  };
  for (const Case& c : cases) {
    const int w = c.width;
    TextStyle outlined = ipaex(c.force), plain = ipaex(c.force);
    outlined.outline_width = w;
    raster::RgbImage a = white_page(170, 220), b = a;
    const auto ra = draw_text_in_box(a, c.box, c.text, outlined);
    const auto rb = draw_text_in_box(b, {c.box.x + w, c.box.y + w, c.box.w - 2 * w, c.box.h - 2 * w}, c.text, plain);
    ASSERT_TRUE(ra && rb) << c.text << ", width " << w;
    EXPECT_EQ(ra->size, rb->size) << c.text << ", width " << w;
    EXPECT_EQ(ra->cols, rb->cols) << c.text << ", width " << w;
    EXPECT_EQ(ra->rows, rb->rows) << c.text << ", width " << w;
    if (c.force) {
      EXPECT_LT(ra->size, *c.force);
    }
    // The border stays inside the box (to the pixels the box's edges run through).
    const std::optional<raster::Bounds> ink = bounds_of(differs_from(a, kWhite));
    ASSERT_TRUE(ink);
    EXPECT_GE(ink->x0, std::floor(c.box.x)) << c.text;
    EXPECT_GE(ink->y0, std::floor(c.box.y)) << c.text;
    EXPECT_LE(ink->x1, std::ceil(c.box.x + c.box.w)) << c.text;
    EXPECT_LE(ink->y1, std::ceil(c.box.y + c.box.h)) << c.text;
  }
}

TEST(OutlineDrawing, BoxNoWiderThanTwiceTheBorderDrawsNothing) {
  struct Case {
    TextBox box;
    int width;
    std::optional<double> force;
    bool overflow;
  };
  // Even a size allowed to overflow has no box left to be placed in.
  const std::vector<Case> cases = {
      {{10, 10, 10, 100}, 5, std::nullopt, false}, {{10, 10, 100, 10}, 5, std::nullopt, false},
      {{10, 10, 9, 100}, 5, 20, true},             {{10, 10, 100, 8.5}, 5, 20, true},
      {{10, 10, 10, 100}, 5, 20, true},            {{10, 10, 60, 60}, 30, 20, true},
      {{10, 10, 60, 60}, 40, std::nullopt, false},
      {{10, 10, 10.5, 100}, 5, 9, false},  // half a pixel is left: no size fits it
  };
  for (const Case& c : cases) {
    TextStyle s = ipaex(c.force, c.overflow);
    s.outline_width = c.width;
    raster::RgbImage page = busy_page(130, 130);
    const raster::RgbImage before = page;
    EXPECT_FALSE(draw_text_in_box(page, c.box, "あいう", s)) << c.box.w << " x " << c.box.h << ", width " << c.width;
    EXPECT_TRUE(page == before) << c.box.w << " x " << c.box.h << ", width " << c.width;
  }
}

// ---- pitches ----

TEST(Pitch, CellsFollowTheRowAndColumnPitch) {
  struct Case {
    double row, col;
    size_t cols;  // eight cells in columns of floor(100 / (20 * row)) rows
  };
  const std::vector<Case> cases = {{0.5, 0.5, 1}, {3.0, 3.0, 8}, {0.5, 3.0, 1}, {3.0, 0.5, 8}, {1.0, 1.13, 2}};
  const std::vector<Cell> cells = build_cells("あいうえおかきく");
  for (const Case& c : cases) {
    TextStyle s = ipaex(std::nullopt, true);
    s.row_pitch = c.row;
    s.col_pitch = c.col;
    const auto l = fit_layout(cells, 50, 100, s, 20, 20);
    ASSERT_TRUE(l) << c.row << " / " << c.col;
    EXPECT_DOUBLE_EQ(l->cell_h, 20 * c.row);
    EXPECT_DOUBLE_EQ(l->col_w, 20 * c.col);
    EXPECT_EQ(l->cols.size(), c.cols) << c.row << " / " << c.col;
    // Without overflow the columns' total pitch must fit the box's width.
    s.allow_overflow = false;
    const auto fitted = fit_layout(cells, 50, 100, s, 20, 20);
    EXPECT_EQ(fitted.has_value(), c.cols * 20 * c.col <= 50) << c.row << " / " << c.col;
  }
}

// The ink of `text` at size 20 with the given pitches, in a large box.
raster::Bounds drawn_ink(const std::string& text, double row, double col) {
  TextStyle s = ipaex(20, true);
  s.row_pitch = row;
  s.col_pitch = col;
  raster::RgbImage page = white_page(260, 260);
  const auto r = draw_text_in_box(page, {20, 20, 220, 220}, text, s);
  EXPECT_TRUE(r && r->size == 20) << text << " at " << row << " / " << col;
  const std::optional<raster::Bounds> b = bounds_of(differs_from(page, kWhite));
  EXPECT_TRUE(b) << text;
  return b.value_or(raster::Bounds{});
}

TEST(Pitch, BlockSpansFollowThePitches) {
  // Three squares down one column: the first and last tiles lie 2 * 20 * pitch apart
  // (a whole even number of pixels, so rounding moves both alike).
  const raster::Bounds r05 = drawn_ink("口口口", 0.5, 1.13), r1 = drawn_ink("口口口", 1.0, 1.13),
                       r3 = drawn_ink("口口口", 3.0, 1.13);
  EXPECT_EQ(r3.height() - r1.height(), 80);
  EXPECT_EQ(r1.height() - r05.height(), 20);
  EXPECT_EQ(r3.width(), r1.width());
  // Two one-square columns: 20 * pitch apart.
  const raster::Bounds c05 = drawn_ink("口\n口", 1.0, 0.5), c3 = drawn_ink("口\n口", 1.0, 3.0);
  EXPECT_EQ(c3.width() - c05.width(), 50);
  EXPECT_EQ(c3.height(), c05.height());
  // The block stays centred in the box (centre 130) whatever the pitch.
  for (const raster::Bounds& b : {r05, r1, r3, c05, c3}) {
    EXPECT_NEAR((b.x0 + b.x1) / 2.0, 130, 1.5);
    EXPECT_NEAR((b.y0 + b.y1) / 2.0, 130, 1.5);
  }
}

// ---- the fallback face ----

TextStyle with_fallback(TextStyle s, const std::string& path = kSymbola) {
  s.fallback_font_path = path;
  s.fallback_font_index = 0;
  return s;
}

TEST(Fallback, FontsHoldWhatTheTestsAssume) {
  FT_Face main = acquire_face(kIpaexGothic, 0);
  EXPECT_EQ(FT_Get_Char_Index(main, 0x1F4A2), 0u);
  EXPECT_EQ(FT_Get_Char_Index(main, 0xF0000), 0u);
  EXPECT_NE(FT_Get_Char_Index(main, U'あ'), 0u);
  FT_Face fallback = acquire_face(kSymbola, 0);
  EXPECT_NE(FT_Get_Char_Index(fallback, 0x1F4A2), 0u);
  EXPECT_EQ(FT_Get_Char_Index(fallback, 0xF0000), 0u);
  EXPECT_NE(FT_Get_Char_Index(fallback, U'1'), 0u);  // so the tcy case below means something
}

TEST(Fallback, MissingCharacterComesFromTheFallbackFace) {
  // One column of three cells at 40: あ and い from IPAex, 💢 from Symbola.
  const std::string text = "あ💢い";
  const raster::Rgb color{30, 40, 50};
  const TextBox box{30, 10, 140, 200};
  TextStyle s = ipaex(40);
  s.color = color;
  raster::RgbImage with = white_page(200, 220), without = with, expected = with;
  const auto r = draw_text_in_box(with, box, text, with_fallback(s));
  ASSERT_TRUE(r && r->size == 40 && r->cols == 1 && r->rows == 3);
  ASSERT_TRUE(draw_text_in_box(without, box, text, s));
  EXPECT_FALSE(with == without);

  const std::vector<Cell> cells = build_cells(text);
  const auto l = fit_layout(cells, box.w, box.h, s, 40, 40);
  ASSERT_TRUE(l && l->cols.size() == 1);
  const double cx = box.x + box.w / 2, oy = box.y + (box.h - 3 * l->cell_h) / 2;
  for (size_t i = 0; i < 3; ++i) {
    const Face face{i == 1 ? kSymbola : kIpaexGothic, 0, 40};
    const GlyphTile t = render_cell(cells[i], face, 40, color);
    const double half = t.tile.width() / 2.0, cy = oy + i * l->cell_h + l->cell_h / 2;
    raster::paste_rgba(expected, t.tile, static_cast<int>(std::nearbyint(cx - half)),
                       static_cast<int>(std::nearbyint(cy - half)));
  }
  EXPECT_TRUE(with == expected);
}

TEST(Fallback, CharactersOfTheMainFaceAndTcyCellsStayInIt) {
  struct Case {
    const char* text;
    CellRules cells;
  };
  // The fallback has digits and marks too; only "char" cells the main face lacks move.
  const std::vector<Case> cases = {
      {"あいうえお", {}},       {"「漢字」ー、。", {}}, {"あ12い", {}},
      {"2026年!?", {4, true}}, {"a1b", {}},            {"あ\U000F0000い", {}},  // neither face has U+F0000
  };
  for (const Case& c : cases) {
    TextStyle s = ipaex();
    s.cells = c.cells;
    raster::RgbImage a = busy_page(120, 200), b = a;
    const auto ra = draw_text_in_box(a, {5, 5, 110, 190}, c.text, s);
    const auto rb = draw_text_in_box(b, {5, 5, 110, 190}, c.text, with_fallback(s));
    ASSERT_TRUE(ra && rb) << c.text;
    EXPECT_EQ(ra->size, rb->size) << c.text;
    EXPECT_TRUE(a == b) << c.text;
  }
}

TEST(Fallback, UnloadableFallbackThrowsAndLeavesThePage) {
  for (const char* text : {"あ", "あ💢"}) {
    for (int outline : {0, 3}) {
      TextStyle s = with_fallback(ipaex(), "/nonexistent/fallback.ttf");
      s.outline_width = outline;
      raster::RgbImage page = busy_page(100, 100);
      const raster::RgbImage before = page;
      try {
        draw_text_in_box(page, {5, 5, 90, 90}, text, s);
        ADD_FAILURE() << "no FontError for " << text;
      } catch (const FontError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/fallback.ttf"), std::string::npos) << e.what();
      }
      EXPECT_TRUE(page == before) << text;
    }
  }
  // A face index the file lacks fails the same way.
  TextStyle s = ipaex();
  s.fallback_font_path = kSymbola;
  s.fallback_font_index = 7;
  raster::RgbImage page = busy_page(100, 100);
  const raster::RgbImage before = page;
  EXPECT_THROW(draw_text_in_box(page, {5, 5, 90, 90}, "あ💢", s), FontError);
  EXPECT_TRUE(page == before);
}

}  // namespace

// ---- the lettering as a layer ----

namespace {

int max_difference(const raster::RgbImage& a, const raster::RgbImage& b) {
  int d = 0;
  for (size_t i = 0; i < a.byte_count(); ++i) d = std::max(d, std::abs(int{a.data()[i]} - int{b.data()[i]}));
  return d;
}

}  // namespace

TEST(TextLayer, StackedOverThePageGivesWhatIsDrawnInPlace) {
  struct Case {
    const char* name;
    TextBox box;
    std::string text;
    TextStyle style;
  };
  TextStyle bold = ipaex(), emph = ipaex(), outlined = ipaex(), both = ipaex(), fallback = ipaex();
  bold.bold = true;
  emph.emph_color = raster::Rgb{200, 30, 30};
  outlined.outline_width = 3;
  outlined.outline_color = {250, 240, 10};
  both = outlined;
  both.bold = true;
  both.color = {10, 60, 200};
  fallback.fallback_font_path = kSymbola;
  const Case cases[] = {
      {"plain", {20, 10, 120, 160}, "おはよう、世界！", ipaex()},
      {"bold", {20, 10, 120, 160}, "おはよう、世界！", bold},
      {"emphasis", {20, 10, 120, 160}, "これが*本当*の力", emph},
      {"outline", {20, 10, 120, 160}, "縁取りの文字です", outlined},
      {"outline, bold, coloured", {20, 10, 120, 160}, "縁取りの文字です", both},
      {"past the top-left corner", {-30, -20, 120, 160}, "はみ出した文字の列", outlined},
      {"past the bottom-right corner", {110, 120, 120, 160}, "はみ出した文字の列", ipaex(40, true)},
      {"fallback face", {20, 10, 120, 160}, "猫🐱です", fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    raster::RgbImage drawn = busy_page(180, 200);
    const std::optional<DrawResult> in_place = draw_text_in_box(drawn, c.box, c.text, c.style);
    ASSERT_TRUE(in_place);
    raster::PlacedLayer layer{7, 7, raster::RgbaImage(3, 3, 9)};  // replaced, whatever it held
    const std::optional<DrawResult> layered = draw_text_layer(180, 200, c.box, c.text, c.style, layer);
    ASSERT_TRUE(layered);
    EXPECT_EQ(layered->size, in_place->size);
    EXPECT_EQ(layered->cols, in_place->cols);
    // Cropped to its ink, inside the page.
    ASSERT_FALSE(layer.pixels.empty());
    EXPECT_EQ(raster::alpha_bounds(layer.pixels), (raster::Bounds{0, 0, layer.pixels.width(), layer.pixels.height()}));
    EXPECT_GE(layer.x, 0);
    EXPECT_GE(layer.y, 0);
    EXPECT_LE(layer.x + layer.pixels.width(), 180);
    EXPECT_LE(layer.y + layer.pixels.height(), 200);
    raster::RgbImage stacked = busy_page(180, 200);
    raster::composite(stacked, layer);
    EXPECT_LE(max_difference(stacked, drawn), 2);
    // Where the page was touched, the layer has ink, and nowhere else.
    const raster::RgbImage page = busy_page(180, 200);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 180; ++x) {
        const bool changed = std::memcmp(page.at(x, y), drawn.at(x, y), 3) != 0;
        const bool inside = x >= layer.x && y >= layer.y && x < layer.x + layer.pixels.width() &&
                            y < layer.y + layer.pixels.height();
        if (changed) ASSERT_TRUE(inside && layer.pixels.at(x - layer.x, y - layer.y)[3] > 0) << x << "," << y;
      }
  }
}

TEST(TextLayer, NothingDrawnGivesAnEmptyLayer) {
  raster::PlacedLayer layer{5, 5, raster::RgbaImage(2, 2, 255)};
  EXPECT_FALSE(draw_text_layer(100, 100, {10, 10, 80, 80}, "  \n", ipaex(), layer));
  EXPECT_EQ(layer, raster::PlacedLayer{});
  layer = {5, 5, raster::RgbaImage(2, 2, 255)};
  // Drawn wholly off the page: the size fits, but no pixel lands.
  EXPECT_TRUE(draw_text_layer(100, 100, {300, 10, 80, 80}, "字", ipaex(), layer));
  EXPECT_TRUE(layer.pixels.empty());
}
