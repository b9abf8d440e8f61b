// Fitting and drawing, checked on the pixels of small pages with the Debian fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "raster/compose.h"
#include "support/test_support.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/fit_text.h"
#include "typeset_bubbles/glyph_tiles.h"

using namespace typeset;
using testing_support::kIpaexGothic;
using testing_support::kNotoSansCjk;

namespace {

constexpr raster::Rgb kWhite{255, 255, 255};

raster::RgbImage white_page(int w, int h) { return raster::RgbImage(w, h, 255); }

// IPAex Gothic with a requested size (none: automatic) and overflow.
TextStyle ipaex(std::optional<double> size = std::nullopt, bool overflow = false) {
  TextStyle s = font_style(kIpaexGothic);
  s.force_size = size;
  s.allow_overflow = overflow;
  return s;
}

// A page whose every byte differs from its neighbours, so that any stray write shows.
raster::RgbImage busy_page(int w, int h) {
  raster::RgbImage img(w, h);
  for (size_t i = 0; i < img.byte_count(); ++i) img.data()[i] = static_cast<uint8_t>(i * 37 % 251);
  return img;
}

// Bounds of the pixels that differ from the background.
std::optional<raster::Bounds> ink(const raster::RgbImage& img, raster::Rgb bg = kWhite) {
  int x0 = img.width(), y0 = img.height(), x1 = -1, y1 = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[0] == bg.r && p[1] == bg.g && p[2] == bg.b) continue;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
  if (x1 < 0) return std::nullopt;
  return raster::Bounds{x0, y0, x1 + 1, y1 + 1};
}

double centre_x(const raster::Bounds& b) { return (b.x0 + b.x1) / 2.0; }
double centre_y(const raster::Bounds& b) { return (b.y0 + b.y1) / 2.0; }

// One character at size 40 in a box centred on (100, 100): the cell square is 80..120.
raster::RgbImage draw_single(const std::string& text, int size = 40) {
  raster::RgbImage page = white_page(200, 200);
  const auto r = draw_text_in_box(page, {60, 60, 80, 80}, text, ipaex(size));
  EXPECT_TRUE(r && r->size == size && r->cols == 1 && r->rows == 1) << text;
  return page;
}

// ---- fitting ----

TEST(FitLayout, OverflowTakesTheLargestSizeWithOneRow) {
  const std::vector<Cell> cells = build_cells("あいうえおかきくけこ");
  const auto wide = fit_layout(cells, 50, 200, ipaex(std::nullopt, true), 64, 9);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->size, 64);
  EXPECT_EQ(wide->cols.size(), 4u);  // 3 rows of 64 in 200
  EXPECT_DOUBLE_EQ(wide->cell_h, 64);
  EXPECT_DOUBLE_EQ(wide->col_w, 64 * 1.13);
  EXPECT_EQ(wide->font, (Face{kIpaexGothic, 0, 64}));

  const auto fitted = fit_layout(cells, 50, 200, ipaex());
  ASSERT_TRUE(fitted);
  EXPECT_LE(fitted->cols.size() * fitted->col_w, 50.0);
  EXPECT_FALSE(fit_layout(cells, 50, 200, ipaex(), fitted->size + 1, fitted->size + 1));
}

TEST(FitLayout, ColumnsExactlyAsWideAsTheBoxFit) {
  // Two rows of 30 in 60 pixels give two columns of 30 * 1.13, exactly the box's width.
  const std::vector<Cell> cells = build_cells("あいうえ");
  const double two_cols = 2 * (30 * 1.13);
  const auto l = fit_layout(cells, two_cols, 60, ipaex(), 30, 30);
  ASSERT_TRUE(l);
  EXPECT_EQ(l->cols.size(), 2u);
  EXPECT_FALSE(fit_layout(cells, std::nextafter(two_cols, 0.0), 60, ipaex(), 30, 30));
  EXPECT_FALSE(fit_layout(cells, two_cols, std::nextafter(60.0, 0.0), ipaex(), 30, 30));  // one row: 4 columns
}

TEST(FitLayout, NoSizeTried) {
  const std::vector<Cell> cells = build_cells("あ");
  EXPECT_FALSE(fit_layout(cells, 500, 500, ipaex(), 9, 64));
  EXPECT_FALSE(fit_layout(cells, 500, 8, ipaex()));  // not one row at 9
}

TEST(FitLayout, HangingMarkMakesTheColumnTallerThanTheRows) {
  const auto l = fit_layout(build_cells("あい。"), 100, 60, ipaex(), 30, 30);
  ASSERT_TRUE(l);
  ASSERT_EQ(l->cols.size(), 1u);
  EXPECT_EQ(l->cols[0].size(), 3u);  // two rows fit, the full stop hangs
}

TEST(FitLayout, BrokenFontThrowsEvenWhenNothingFits) {
  EXPECT_THROW(fit_layout(build_cells("あ"), 1, 1, font_style("/nonexistent/font.ttf")), FontError);
}

// ---- choosing the size ----

struct SizeCase {
  const char* what;
  std::optional<double> force;
  bool overflow;
  TextBox box;
  const char* text;
  int size;
};

TEST(DrawText, ChoosesTheSize) {
  const std::vector<SizeCase> cases = {
      {"requested", 30, false, {0, 0, 200, 200}, "あいう", 30},
      {"integer part", 30.9, false, {0, 0, 200, 200}, "あいう", 30},
      {"below the smallest automatic size", 5, false, {0, 0, 100, 100}, "あいう", 5},
      {"taller than the box", 80, false, {0, 0, 200, 50}, "あ", 50},
      {"taller than the box, overflow", 80, true, {0, 0, 200, 50}, "あ", 50},
      {"too wide, overflow", 40, true, {0, 0, 20, 100}, "あいうえお", 40},
      {"too wide, no overflow", 40, false, {0, 0, 20, 100}, "あいうえお", 17},
      {"zero is automatic", 0, false, {0, 0, 200, 200}, "あいう", 64},
      {"automatic ignores overflow", std::nullopt, true, {0, 0, 20, 100}, "あいうえお", 17},
      // No face has a size this large: the request cannot stand, the largest fitting size does.
      {"beyond any face size", 2e9, true, {0, 0, 100, 3e9}, "あ", 88},
  };
  for (const SizeCase& c : cases) {
    raster::RgbImage page = white_page(220, 220);
    const auto r = draw_text_in_box(page, c.box, c.text, ipaex(c.force, c.overflow));
    ASSERT_TRUE(r) << c.what;
    EXPECT_EQ(r->size, c.size) << c.what;
  }
}

TEST(DrawText, NothingDrawnLeavesThePageByteIdentical) {
  struct Case {
    TextBox box;
    const char* text;
  };
  const std::vector<Case> cases = {
      {{10, 10, 0, 100}, "あ"},   {{10, 10, 100, 0}, "あ"},      {{10, 10, -5, 100}, "あ"},
      {{10, 10, 100, 100}, ""},   {{10, 10, 100, 100}, " \n\t\u3000\r\n"},
      {{10, 10, 100, 100}, "**"}, {{10, 10, 30, 30}, "あいうえおかきくけこさしすせそ"},  // too long at 9
      {{10, 10, 100, 8}, "あ"},
      {{NAN, 10, 100, 100}, "あ"},  {{10, 10, INFINITY, 100}, "あ"},
  };
  for (const Case& c : cases) {
    raster::RgbImage page = busy_page(120, 120);
    const raster::RgbImage before = page;
    EXPECT_FALSE(draw_text_in_box(page, c.box, c.text, ipaex())) << c.text;
    EXPECT_TRUE(page == before) << c.text;
  }
}

TEST(DrawText, FontThatCannotBeLoadedThrowsAndLeavesThePageUntouched) {
  testing_support::TempDir dir;
  testing_support::write_text(dir / "broken.ttf", "not a font");
  const std::vector<std::pair<std::string, int>> faces = {
      {(dir / "missing.ttf").string(), 0}, {(dir / "broken.ttf").string(), 0}, {kIpaexGothic, 3}};
  for (const auto& [path, index] : faces) {
    raster::RgbImage page = busy_page(100, 100);
    const raster::RgbImage before = page;
    try {
      draw_text_in_box(page, {0, 0, 100, 100}, "あ", font_style(path, index));
      ADD_FAILURE() << "no error for " << path;
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
    EXPECT_TRUE(page == before) << path;
  }
}

// ---- the block of columns ----

TEST(DrawText, FirstColumnIsRightmostAndBlankLinesKeepTheirColumn) {
  raster::RgbImage both = white_page(300, 200), first = white_page(300, 200);
  const TextBox box{0, 0, 300, 200};
  const auto r = draw_text_in_box(both, box, "あ\n\nい", ipaex(40));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cols, 3);
  EXPECT_EQ(r->rows, 1);
  // Same layout with the last column blank: あ is drawn alone, right of the centre.
  ASSERT_TRUE(draw_text_in_box(first, box, "あ\n\n\u3000", ipaex(40)));
  const auto a = ink(first);
  ASSERT_TRUE(a);
  const double col_w = 40 * 1.13;  // block 3 pitches wide, centred on x = 150
  EXPECT_NEAR(centre_x(*a), 150 + col_w, 3);
  const auto all = ink(both);
  EXPECT_NEAR(centre_x(*all), 150, 3);  // い mirrors あ on the left
  for (int y = 0; y < 200; ++y)          // the middle column stays blank
    for (int x = static_cast<int>(150 - col_w / 2) + 1; x < 150 + col_w / 2 - 1; ++x)
      ASSERT_EQ(both.at(x, y)[0], 255) << x << "," << y;
}

TEST(DrawText, OverflowingBlockSticksOutOnBothSides) {
  raster::RgbImage page = white_page(300, 200);
  const auto r = draw_text_in_box(page, {140, 50, 20, 100}, "あいうえお", ipaex(40, true));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cols, 3);
  const auto b = ink(page);
  ASSERT_TRUE(b);
  EXPECT_LT(b->x0, 140 - 40);
  EXPECT_GT(b->x1, 160 + 40);
}

TEST(DrawText, HangingMarkSticksOutAboveAndBelow) {
  raster::RgbImage page = white_page(200, 200);
  const auto r = draw_text_in_box(page, {70, 70, 60, 60}, "あい。", ipaex(30));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->rows, 3);
  const auto b = ink(page);
  ASSERT_TRUE(b);
  EXPECT_LT(b->y0, 70);  // the three-cell block (90 pixels) is centred on the 60-pixel box
}

// ---- glyph placement ----

// A glyph is centred by its measured box, which reaches from the ink to the baseline and
// spans the whole advance, not by its ink: a caret stays above the centre, an underscore
// below it, and full-width quotes keep their side of the cell.
TEST(DrawText, CentredByTheMeasuredBoxNotByTheInk) {
  const auto caret = ink(draw_single("^")), low = ink(draw_single("_"));
  const auto closing = ink(draw_single("’")), opening = ink(draw_single("‘"));
  ASSERT_TRUE(caret && low && closing && opening);
  EXPECT_LE(caret->y1, 100);
  EXPECT_GE(low->y0, 100);
  EXPECT_LE(closing->x1, 90);
  EXPECT_GE(opening->x0, 110);
}

TEST(DrawText, CornerMarkInksTheTopRightOfItsCell) {
  for (const char* mark : {"、", "。"}) {
    const auto b = ink(draw_single(mark));
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->x1, 120 - 0.04 * 40, 0.5) << mark;
    EXPECT_NEAR(b->y0, 80 + 0.04 * 40, 0.5) << mark;
    EXPECT_GT(b->x0, 100);
    EXPECT_LT(b->y1, 100);
  }
}

TEST(DrawText, BarsAreTurnedAndCentred) {
  for (const char* bar : {"ー", "…"}) {
    const auto b = ink(draw_single(bar));
    ASSERT_TRUE(b);
    EXPECT_GT(b->height(), 3 * b->width()) << bar << " is not turned";
    EXPECT_NEAR(centre_x(*b), 100, 0.5) << bar;
    EXPECT_NEAR(centre_y(*b), 100, 0.5) << bar;
  }
}

// Turned clockwise: what sat at the right of the advance comes to the bottom of the cell,
// so an opening bracket hugs the text below it and a closing one the text above.
TEST(DrawText, BracketsTurnClockwise) {
  const auto open = ink(draw_single("「")), close = ink(draw_single("」"));
  ASSERT_TRUE(open && close);
  EXPECT_GT(centre_y(*open), 105);
  EXPECT_LT(centre_y(*close), 95);
  EXPECT_GT(open->width(), open->height());
}

TEST(DrawText, SmallKanaSitRightAndUp) {
  for (const char* kana : {"ッ", "ゃ"}) {
    const auto b = ink(draw_single(kana));
    ASSERT_TRUE(b);
    EXPECT_NEAR(centre_x(*b), 100 + 0.07 * 40, 0.5) << kana;
    EXPECT_NEAR(centre_y(*b), 100 - 0.06 * 40, 0.5) << kana;
  }
}

TEST(DrawText, TwoDigitsSitSideBySideInOneCell) {
  const auto pair = ink(draw_single("12"));
  const raster::RgbImage page = draw_single("12");
  const auto one = ink(draw_single("1"));
  ASSERT_TRUE(pair && one);
  EXPECT_LT(pair->height(), 0.75 * one->height());  // digits at 62 % of the size
  EXPECT_GE(pair->x0, 80);
  EXPECT_LE(pair->x1, 120);
  EXPECT_NEAR(centre_x(*pair), 100, 2);
  EXPECT_NEAR(centre_y(*pair), 100, 2);
  int runs = 0;  // inked column stretches, left to right
  bool in_run = false;
  for (int x = 0; x < page.width(); ++x) {
    bool inked = false;
    for (int y = 0; y < page.height() && !inked; ++y) inked = page.at(x, y)[0] != 255;
    runs += inked && !in_run;
    in_run = inked;
  }
  EXPECT_EQ(runs, 2);
}

// Below size 13 the digits of a "tcy" cell stay at 8 pixels: at size 5 they are as tall
// as at size 13 and as a lone 1 at size 8, not shrunk to 62 % of the cell.
TEST(DrawText, TwoDigitsAreNeverBelowEightPixels) {
  auto ink_height = [](const char* text, int size) {
    raster::RgbImage page = white_page(100, 100);
    EXPECT_TRUE(draw_text_in_box(page, {0, 0, 100, 100}, text, ipaex(size, true)));
    const auto b = ink(page);
    return b ? b->height() : 0;
  };
  const int at5 = ink_height("11", 5);
  EXPECT_NEAR(at5, ink_height("11", 13), 1);
  EXPECT_NEAR(at5, ink_height("1", 8), 1);
}

TEST(DrawText, EmphasisTakesItsColourWithoutChangingTheLayout) {
  const TextBox box{10, 10, 180, 180};
  raster::RgbImage plain = white_page(200, 200), marked = white_page(200, 200), red = white_page(200, 200);
  const auto rp = draw_text_in_box(plain, box, "強調です", ipaex());
  const auto rm = draw_text_in_box(marked, box, "*強調*です", ipaex());
  const auto rr = draw_text_in_box(red, box, "*強調*です",
                                   [] {
                                     TextStyle s = ipaex();
                                     s.emph_color = raster::Rgb{200, 0, 0};
                                     return s;
                                   }());
  ASSERT_TRUE(rp && rm && rr);
  EXPECT_TRUE(plain == marked);  // without an emphasis colour only the asterisks go
  EXPECT_EQ(std::tie(rp->size, rp->cols, rp->rows), std::tie(rr->size, rr->cols, rr->rows));
  int reddish = 0, grey = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint8_t* p = red.at(x, y);
      const uint8_t* q = plain.at(x, y);
      if (p[0] == 255 && p[1] == 255) continue;
      if (p[0] > p[1]) {
        ++reddish;
      } else {
        ++grey;
        ASSERT_TRUE(p[0] == q[0] && p[1] == q[1]) << "plain cells changed at " << x << "," << y;
      }
    }
  EXPECT_GT(reddish, 100);
  EXPECT_GT(grey, 100);
}

TEST(DrawText, BoldStrokeWidth) {
  // Thickness of the bar of 一 along its middle column, from the darkness of the page.
  auto thickness = [](int size, bool bold) {
    raster::RgbImage page = white_page(300, 300);
    EXPECT_TRUE(draw_text_in_box(page, {0, 0, 300, 300}, "一", [&] {
      TextStyle s = ipaex(size, true);
      s.bold = bold;
      return s;
    }()));
    const int x = static_cast<int>(centre_x(*ink(page)));
    double sum = 0;
    for (int y = 0; y < 300; ++y) sum += (255 - page.at(x, y)[1]) / 235.0;
    return sum;
  };
  for (auto [size, stroke] : {std::pair{33, 1}, {34, 2}, {100, 4}})  // 0.045 * 100 = 4.5 rounds to 4
    EXPECT_NEAR(thickness(size, true) - thickness(size, false), 2 * stroke, 0.4) << size;
}

TEST(DrawText, FaceIndexChoosesTheFaceOfACollection) {
  raster::RgbImage jp = white_page(120, 120), sc = white_page(120, 120);
  auto noto = [](int index) {
    TextStyle s = font_style(kNotoSansCjk, index);
    s.force_size = 60;
    return s;
  };
  ASSERT_TRUE(draw_text_in_box(jp, {0, 0, 120, 120}, "骨", noto(0)));
  ASSERT_TRUE(draw_text_in_box(sc, {0, 0, 120, 120}, "骨", noto(2)));
  EXPECT_FALSE(jp == sc);
}

// The page equals the tiles of render_cell pasted one by one where the layout puts them,
// also where the page's edges cut the glyphs (a page narrower than the text, and one
// whose right and bottom edges run through the first column).
TEST(DrawText, MatchesItsTilesPastedOneByOne) {
  const std::string text = "「12*強調*、ッー」\nあ（3）";
  const raster::Rgb color{30, 40, 50}, emph{200, 10, 10};
  struct Case {
    int page_w, page_h;
    double box_x, box_y;
  };
  // With the box at y = 11.5 every row's tile lands on an exact half (18.5, 48.5, ...),
  // which goes to the even neighbour.
  for (const Case& c : {Case{220, 240, 10.5, 12.25}, Case{128, 100, 10.5, 12.25}, Case{7, 240, -80.5, 12.25},
                        Case{220, 240, 10.5, 11.5}}) {
    const int page_w = c.page_w;
    const TextBox box{c.box_x, c.box_y, 150, 200};
    raster::RgbImage page = busy_page(page_w, c.page_h), expected = page;
    const auto r = draw_text_in_box(page, box, text, [&] {
      TextStyle s = ipaex(30);
      s.color = color;
      s.emph_color = emph;
      s.bold = true;
      return s;
    }());
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size, 30);
    ASSERT_FALSE(page == expected) << "nothing drawn on a page " << page_w << " wide";

    const auto l = fit_layout(build_cells(text), box.w, box.h, ipaex(), 30, 30);
    ASSERT_TRUE(l);
    size_t rows = 0;
    for (const Column& c : l->cols) rows = std::max(rows, c.size());
    const double block_w = l->cols.size() * l->col_w, block_h = rows * l->cell_h;
    const double ox = box.x + (box.w - block_w) / 2, oy = box.y + (box.h - block_h) / 2;
    for (size_t ci = 0; ci < l->cols.size(); ++ci)
      for (size_t ri = 0; ri < l->cols[ci].size(); ++ri) {
        const Cell& cell = l->cols[ci][ri];
        const GlyphTile t = render_cell(cell, l->font, 30, cell.emph ? emph : color, 1);
        const double cx = ox + block_w - (ci + 1) * l->col_w + l->col_w / 2, cy = oy + ri * l->cell_h + l->cell_h / 2;
        const double half = t.tile.width() / 2.0;
        raster::paste_rgba(expected, t.tile, static_cast<int>(std::nearbyint(cx - half)),
                           static_cast<int>(std::nearbyint(cy - half)));
      }
    EXPECT_TRUE(page == expected) << "page width " << page_w;
  }
}

// A glyph cut by the bottom-right corner of the page: inked pixels in the very last bytes.
TEST(DrawText, GlyphCutByThePageCornerMatchesItsTile) {
  raster::RgbImage page = busy_page(51, 50), expected = page;
  const auto r = draw_text_in_box(page, {31, 30, 40, 40}, "■", ipaex(40, true));
  ASSERT_TRUE(r && r->size == 40);
  const GlyphTile t = render_cell(build_cells("■")[0], Face{kIpaexGothic, 0, 40}, 40);
  raster::paste_rgba(expected, t.tile, 51 - t.tile.width() / 2, 50 - t.tile.width() / 2);
  EXPECT_EQ(expected.at(50, 49)[0], 20);  // the square's ink covers the corner
  EXPECT_TRUE(page == expected);
}

TEST(DrawText, ConcurrentDrawsMatchSequentialOnes) {
  const std::vector<std::pair<std::string, std::string>> jobs = {
      {"今日は*12*時に、「駅」で。", kIpaexGothic}, {"ちょっと待ってー！", kNotoSansCjk}};
  std::vector<raster::RgbImage> reference;
  for (const auto& [text, font] : jobs) {
    reference.push_back(white_page(160, 200));
    ASSERT_TRUE(draw_text_in_box(reference.back(), {5, 5, 150, 190}, text, font_style(font)));
  }
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        const size_t j = static_cast<size_t>(t + i) % jobs.size();
        raster::RgbImage page = white_page(160, 200);
        draw_text_in_box(page, {5, 5, 150, 190}, jobs[j].first, font_style(jobs[j].second));
        mismatches[static_cast<size_t>(t)] += !(page == reference[j]);
      }
    });
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

// ---- tiles ----

TEST(GlyphTiles, TileSide) {
  for (auto [size, side] : {std::pair{20, 44}, {9, 19}, {64, 140}}) {
    EXPECT_EQ(tile_side(size), side);
    const GlyphTile t = render_cell(build_cells("あ")[0], Face{kIpaexGothic, 0, size}, size);
    EXPECT_EQ(t.tile.width(), side);
    EXPECT_EQ(t.tile.height(), side);
    EXPECT_EQ(t.size, size);
  }
}

TEST(GlyphTiles, AnchoringMovesInkWithoutChangingIt) {
  const GlyphTile t = render_cell(build_cells("あ")[0], Face{kIpaexGothic, 0, 40}, 40, {20, 40, 60});
  const raster::RgbaImage moved = _anchor_glyph(t.tile, U'、', 40, t.tile.width());
  auto alpha_sum = [](const raster::RgbaImage& img) {
    long sum = 0;
    for (size_t i = 3; i < img.byte_count(); i += 4) sum += img.data()[i];
    return sum;
  };
  EXPECT_EQ(alpha_sum(moved), alpha_sum(t.tile));
  const auto before = raster::alpha_bounds(t.tile), after = raster::alpha_bounds(moved);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(after->width(), before->width());
  const int dx = after->x0 - before->x0, dy = after->y0 - before->y0;
  EXPECT_TRUE(dx != 0 || dy != 0);
  EXPECT_TRUE(moved == raster::shifted(t.tile, dx, dy));  // every pixel keeps colour and alpha
  // Nothing to move: the tile comes back as it was.
  const raster::RgbaImage empty(44, 44);
  EXPECT_TRUE(_anchor_glyph(empty, U'、', 20, 44) == empty);
}

}  // namespace
