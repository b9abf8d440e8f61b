/*
 * Checks how pages and output paths are chosen, how a page is lettered, how its erase is split
 * into layers, and how the result is encoded and written. The page tests draw synthetic magenta
 * bubbles, run letter_page on them and compare report rows, pixels, layers and the debug picture
 * with a separate detection and reading order. Dialogue line i belongs to bubble i of that order,
 * and several assertions rest on this pairing. Messages collect in a Console and are read by
 * replaying it into string streams. Tests that need real files use their own TempDir.
 */
#include "typeset_bubbles/batch_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "raster/codecs.h"
#include "raster/placed_layer.h"
#include "support/test_support.h"
#include "typeset_bubbles/debug_digits.h"
#include "typeset_bubbles/magenta_bubbles.h"
#include "typeset_bubbles/magenta_page.h"
#include "typeset_bubbles/reading_order.h"

namespace {

namespace fs = std::filesystem;
using testing_support::count_not;
using testing_support::kIpaexGothic;
using testing_support::TempDir;
using typeset::DialogueEntry;

const typeset::TextStyle kIpaex{.font_path = kIpaexGothic};

// Builds entries that carry only a text; the other three fields are left empty, so nothing in an
// entry overrides the style passed alongside.
std::vector<DialogueEntry> lines(std::initializer_list<const char*> texts) {
  std::vector<DialogueEntry> out;
  for (const char* t : texts) out.push_back({t, std::string(), std::monostate{}, std::nullopt});
  return out;
}

TEST(PageFromName, Table) {
  struct Case {
    const char* path;
    std::optional<int> page;
  } cases[] = {
      {"P012.jpg", 12},
      {"P1234.jpg", 123},  // at most three digits
      {"page7.png", 7},
      {"dir/P003_typeset.jpg", 3},
      {"v2P003.jpg", 2},  // the leftmost digits win
      {"007P.jpg", 7},
      {"scan.jpg", std::nullopt},
      {"P.jpg", std::nullopt},
      {"/pages/P9/scan.jpg", std::nullopt},  // only the file's stem counts
      {"P12.5.jpg", 12},
      {"ページ１２.jpg", 12},  // full-width digits are decimal digits too
  };
  for (const Case& c : cases) EXPECT_EQ(typeset::page_from_name(c.path), c.page) << c.path;
}

// The page's output is a .jpg whatever the input's extension. The debug path is derived from the
// output path, not from the input, and is a .png.
TEST(OutputPaths, BesideTheInput) {
  EXPECT_EQ(typeset::default_output_path("dir/P003.jpg"), "dir/P003_typeset.jpg");
  EXPECT_EQ(typeset::default_output_path("P003.png"), "P003_typeset.jpg");
  EXPECT_EQ(typeset::debug_output_path("dir/P003_typeset.jpg"), "dir/P003_typeset_debug.png");
  EXPECT_EQ(typeset::debug_output_path("out.png"), "out_debug.png");
}

TEST(FolderPages, OnlyCapitalPDotJpgWithoutTypesetInNameOrder) {
  TempDir dir;
  for (const char* name : {"P001.jpg", "P001_typeset.jpg", "P002.png", "p003.jpg", "P010.jpg", "P2.jpg",
                           "P004.JPG", "Q005.jpg", "P.jpg", "P007_typeset_x.jpg"})
    testing_support::write_text(dir / name, "x");
  // A directory whose name matches the pattern must be left out too, so P006.jpg is absent from
  // the expected list.
  fs::create_directory(dir / "P006.jpg");
  std::vector<std::string> want;
  // The order is by character, not by number: '.' sorts before '0', so P.jpg comes first, and P010
  // precedes P2 because '0' is less than '2'. P007_typeset_x.jpg stays because only a stem ending
  // in _typeset is excluded.
  for (const char* name : {"P.jpg", "P001.jpg", "P007_typeset_x.jpg", "P010.jpg", "P2.jpg"})
    want.push_back((dir / name).string());
  EXPECT_EQ(typeset::folder_pages(dir.str()), want);
  EXPECT_THROW(typeset::folder_pages((dir / "missing").string()), std::runtime_error);
}

TEST(MakeTargets, ImageWinsOverFolder) {
  typeset::BatchOptions o;
  EXPECT_FALSE(typeset::make_targets(o).has_value());
  o.image = "a/P004.jpg";
  // folder_pages throws on a missing folder, so reading this one instead of using the image would
  // show up as an exception.
  o.image_dir = "/nowhere";
  auto t = typeset::make_targets(o);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, (std::vector<typeset::Target>{{"a/P004.jpg", 4, "a/P004_typeset.jpg"}}));
  o.page = 0;  // 0 counts as not given
  EXPECT_EQ((*typeset::make_targets(o))[0].page, 4);
  // An explicit page number beats the 4 found in the file name, and an explicit output replaces
  // the derived path.
  o.page = 9;
  o.out = "x/out.png";
  EXPECT_EQ(*typeset::make_targets(o), (std::vector<typeset::Target>{{"a/P004.jpg", 9, "x/out.png"}}));
}

// Five bubbles in two rows: top row right to left 1, 2, 3; bottom row 4, 5.
const std::vector<magenta_page::Ellipse> kFive = {
    {100, 90, 70, 60}, {420, 95, 70, 60}, {260, 100, 70, 60}, {140, 300, 80, 70}, {400, 310, 80, 70}};

TEST(LetterPage, FewerLinesThanBubblesWarnsAndLeavesTheRestEmpty) {
  const raster::RgbImage page = magenta_page::make_page(520, 400, kFive);
  const auto order = typeset::manga_reading_order(typeset::detect_bubbles(page).bubbles);
  ASSERT_EQ(order.size(), 5u);
  // The top row's centres lie at y 95, 100 and 90. Sorting by y alone would start with the bubble
  // at x 100, so small height differences must still count as one row.
  EXPECT_NEAR(order[0].cx, 420, 1);  // the top row, right to left, then the bottom row
  EXPECT_NEAR(order[1].cx, 260, 1);
  EXPECT_NEAR(order[2].cx, 100, 1);
  EXPECT_NEAR(order[3].cx, 400, 1);
  typeset::Console log;
  typeset::LetteredPage r = typeset::letter_page(page, lines({"あいう", "えお", "かきくけこ"}), kIpaex,
                                                 false, true, log);
  std::ostringstream out, err;
  // Replay sends ordinary messages to the first stream and warnings to the second, so each can be
  // compared exactly.
  log.replay(out, err);
  EXPECT_EQ(out.str(), "  フキダシ検出: 5 個 / セリフ: 3 件\n");
  EXPECT_EQ(err.str(), "  ⚠️ 個数が一致しません（検出 5 / セリフ 3）。少ない方に合わせて流し込みます。\n");
  ASSERT_EQ(r.rows.size(), 3u);
  // Size and note are copied from the result itself, so this comparison pins down only the number
  // and the text.
  EXPECT_EQ(r.rows[0], (typeset::ReportRow{1, "あいう", r.rows[0].size, r.rows[0].note}));
  EXPECT_TRUE(r.rows[2].size.has_value());
  // The unlettered bubbles lose their magenta as well: erasing does not depend on having a line.
  EXPECT_EQ(magenta_page::count_pinkish(r.page), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const raster::BoxI& b = order[i].box;
    const int ink = count_not(r.page, {255, 255, 255}, b.x, b.y, b.x + b.w, b.y + b.h);
    if (i < 3)
      EXPECT_GT(ink, 50) << i;
    else
      EXPECT_EQ(ink, 0) << i;  // painted white and left empty
  }
  EXPECT_FALSE(r.debug.has_value());
}

TEST(LetterPage, LayersSplitTheEraseAmongTheLetteredBubbles) {
  // Five bubbles, three lines, and a speck of magenta too small to be a bubble.
  raster::RgbImage page = magenta_page::make_page(520, 400, kFive);
  // The speck covers columns 20 to 25 and rows 380 to 385.
  for (int y = 380; y < 386; ++y)
    for (int x = 20; x < 26; ++x) page.at(x, y)[0] = 255, page.at(x, y)[1] = 0, page.at(x, y)[2] = 255;
  typeset::Console log;
  typeset::PageLayerSet layers;
  const typeset::LetteredPage r = typeset::letter_page(page, lines({"あいう", "えお", "かきくけこ"}), kIpaex, false,
                                                       false, log, 1, &layers);
  // The base layer is the page as it came in, before any erasing.
  EXPECT_EQ(layers.base, page);
  // Only lettered bubbles get a layer set of their own; what is erased elsewhere goes to
  // other_erase.
  ASSERT_EQ(layers.bubbles.size(), 3u);
  const auto order = typeset::manga_reading_order(typeset::detect_bubbles(page).bubbles);
  for (size_t i = 0; i < 3; ++i) {
    const typeset::BubbleLayerSet& b = layers.bubbles[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(b.n, static_cast<int>(i) + 1);
    ASSERT_FALSE(b.erase.pixels.empty());
    ASSERT_FALSE(b.lettering.pixels.empty());
    // Each bubble's erase lies around its own bubble.
    EXPECT_NEAR(b.erase.x + b.erase.pixels.width() / 2.0, order[i].cx, 3);
    EXPECT_NEAR(b.erase.y + b.erase.pixels.height() / 2.0, order[i].cy, 3);
  }
  EXPECT_EQ(layers.bubbles[1].text, "えお");
  // The unlettered bubbles and the speck are the rest.
  EXPECT_LE(layers.other_erase.x, 20);
  // The speck's last row is 385, so a layer that includes it must end at 386 or beyond.
  EXPECT_GE(layers.other_erase.y + layers.other_erase.pixels.height(), 386);
  // Stacked, the layers give the lettered page.
  raster::RgbImage stacked = layers.base;
  // The order matters: an erase stacked after its bubble's lettering could paint over the text.
  raster::composite(stacked, layers.other_erase);
  for (const typeset::BubbleLayerSet& b : layers.bubbles) {
    raster::composite(stacked, b.erase);
    raster::composite(stacked, b.lettering);
  }
  int worst = 0;
  for (size_t i = 0; i < stacked.byte_count(); ++i)
    worst = std::max(worst, std::abs(int{stacked.data()[i]} - int{r.page.data()[i]}));
  EXPECT_LE(worst, 2);
}

TEST(SplitErase, EachPieceGoesToTheFirstBoxHoldingIt) {
  typeset::RunMask m(40, 10);
  // Each run is a row, a first column and an end column that is excluded: {5, 8, 12} covers
  // columns 8 to 11 of row 5.
  m.runs = {{1, 0, 40}, {5, 8, 12}, {9, 30, 31}};
  // Box corners are inclusive. Grown by 1, the boxes share columns 7 to 10, which shows that the
  // earlier box takes the shared pixels.
  const std::vector<typeset::BubbleBBox> boxes{{5, 0, 9, 6}, {8, 0, 20, 9}};
  std::vector<raster::PlacedLayer> per;
  raster::PlacedLayer rest;
  typeset::split_erase(m, boxes, 1, {1, 2, 3}, per, rest);
  ASSERT_EQ(per.size(), 2u);
  // Box 0 grown by 1: columns 4..10 of rows -1..7.
  EXPECT_EQ(per[0].x, 4);
  // The layer is cropped to the pixels it holds, not to the grown box: runs on rows 1 and 5 give
  // five rows starting at 1.
  EXPECT_EQ(per[0].y, 1);
  EXPECT_EQ(per[0].pixels.width(), 7);
  EXPECT_EQ(per[0].pixels.height(), 5);
  // Box 1 grown by 1: what box 0 left of columns 7..21.
  EXPECT_EQ(per[1].x, 11);
  // Row 1 supplies columns 11 to 21, which makes 11; row 5 adds only column 11.
  EXPECT_EQ(per[1].pixels.width(), 11);
  EXPECT_EQ(per[1].y, 1);
  EXPECT_EQ(per[1].pixels.height(), 5);
  EXPECT_EQ(per[1].pixels.at(0, 4)[3], 255);  // (11, 5)
  EXPECT_EQ(per[1].pixels.at(1, 4)[3], 0);    // (12, 5) is not in the mask
  // The rest: row 1 on both sides, and the lone pixel of row 9.
  EXPECT_EQ(rest.x, 0);
  EXPECT_EQ(rest.y, 1);
  EXPECT_EQ(rest.pixels.width(), 40);
  EXPECT_EQ(rest.pixels.height(), 9);
  EXPECT_EQ(rest.pixels.at(3, 0)[3], 255);
  // Column 4 went to box 0, so it is transparent here, while column 22 is the first one past box 1
  // as grown.
  EXPECT_EQ(rest.pixels.at(4, 0)[3], 0);
  EXPECT_EQ(rest.pixels.at(22, 0)[3], 255);
  EXPECT_EQ(rest.pixels.at(30, 8)[3], 255);
  EXPECT_EQ(rest.pixels.at(22, 0)[0], 1);
}

TEST(LetterPage, TooLongLineIsReportedAndOthersStillLettered) {
  // The large bubble is on the right and is read first, so it takes the short line and the small
  // one takes the long line.
  const raster::RgbImage page = magenta_page::make_page(300, 200, {{220, 100, 60, 60}, {70, 100, 28, 24}});
  typeset::Console log;
  const std::string long_line = "この小さな枠には長すぎるセリフなので入りきらないはずです。";
  typeset::LetteredPage r = typeset::letter_page(page, lines({"はい", long_line.c_str()}), kIpaex, false,
                                                 false, log);
  std::ostringstream out, err;
  log.replay(out, err);
  EXPECT_EQ(out.str(), "");  // quiet: no detection line
  ASSERT_EQ(r.rows.size(), 2u);
  EXPECT_TRUE(r.rows[0].size.has_value());
  EXPECT_EQ(r.rows[1], (typeset::ReportRow{2, long_line, std::nullopt, typeset::NOTE_TOO_SMALL}));
}

TEST(LetterPage, DebugPictureShowsBoxesAndNumbersWithoutText) {
  const raster::RgbImage page = magenta_page::make_page(300, 200, {{150, 100, 90, 70}});
  typeset::Console log;
  typeset::LetteredPage r = typeset::letter_page(page, lines({"ことば"}), kIpaex, true, true, log);
  ASSERT_TRUE(r.debug.has_value());
  // Detecting again on the untouched page gives the boxes that the debug picture should show.
  const auto b = typeset::detect_bubbles(page).bubbles.at(0);
  auto px = [](const raster::RgbImage& img, int x, int y) {
    const uint8_t* p = img.at(x, y);
    return raster::Rgb{p[0], p[1], p[2]};
  };
  const raster::Rgb red{255, 0, 0}, blue{0, 160, 255}, white{255, 255, 255};
  // Two-pixel outlines inside the inclusive corners.
  EXPECT_EQ(px(*r.debug, b.bbox.x0, b.bbox.y1), red);
  EXPECT_EQ(px(*r.debug, b.bbox.x1 - 1, b.bbox.y1 - 1), red);
  EXPECT_NE(px(*r.debug, b.bbox.x1 - 2, b.bbox.y1 - 2), red);
  // The blue outline's far corner is at x + w, y + h, so its two pixels are x + w - 1 and x + w.
  // The empty-interior check below therefore stops before x + w - 1.
  EXPECT_EQ(px(*r.debug, b.box.x + b.box.w, b.box.y + b.box.h), blue);
  EXPECT_EQ(px(*r.debug, b.box.x + 1, b.box.y + 1), blue);
  // The number 1 in red at (x0 + 3, y0 + 3): red pixels below the outline.
  EXPECT_GT(count_not(*r.debug, white, b.bbox.x0 + 3, b.bbox.y0 + 3, b.bbox.x0 + 3 + typeset::DIGIT_ADVANCE,
                      b.bbox.y0 + 3 + typeset::DIGIT_HEIGHT),
            0);
  // Inside the text box, off its outline, the debug picture holds no text.
  EXPECT_EQ(count_not(*r.debug, white, b.box.x + 2, b.box.y + 2, b.box.x + b.box.w - 1, b.box.y + b.box.h - 1), 0);
  // The lettered page has ink in the same box, so the blank debug interior is not merely a failed
  // lettering.
  EXPECT_GT(count_not(r.page, white, b.box.x, b.box.y, b.box.x + b.box.w, b.box.y + b.box.h), 50);
}

TEST(DebugDigits, TenDistinctGlyphsWithinTwentyPixels) {
  ASSERT_LE(typeset::DIGIT_HEIGHT, 20);
  std::vector<raster::RgbImage> glyphs;
  for (int d = 0; d <= 9; ++d) {
    raster::RgbImage img(20, 24, 255);
    typeset::draw_number(img, 2, 2, d, {255, 0, 0});
    // Ink only inside the glyph cell.
    EXPECT_EQ(count_not(img, {255, 255, 255}, 0, 0, 20, 24),
              count_not(img, {255, 255, 255}, 2, 2, 2 + typeset::DIGIT_ADVANCE, 2 + typeset::DIGIT_HEIGHT));
    EXPECT_GT(count_not(img, {255, 255, 255}, 0, 0, 20, 24), 0);
    // Comparing each glyph with all the earlier ones covers every pair of digits.
    for (const auto& g : glyphs) EXPECT_NE(g, img) << d;
    glyphs.push_back(img);
  }
  // The gap after the last digit is not counted, hence two advances less one DIGIT_SCALE.
  EXPECT_EQ(typeset::number_width(12), 2 * typeset::DIGIT_ADVANCE - typeset::DIGIT_SCALE);
}

TEST(EncodeForPath, FormatByExtension) {
  raster::RgbImage img(8, 8, 200);
  const auto jpg = typeset::encode_for_path("x/A.JPEG", img);
  ASSERT_GE(jpg.size(), 3u);
  // FF D8 is the marker that opens a JPEG stream; the upper-case extension shows that case is
  // ignored.
  EXPECT_EQ(jpg[0], 0xFF);
  EXPECT_EQ(jpg[1], 0xD8);
  const auto png = typeset::encode_for_path("a.png", img);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_THROW(typeset::encode_for_path("a.bmp", img), std::runtime_error);
  EXPECT_THROW(typeset::encode_for_path("noext", img), std::runtime_error);
}

TEST(PrepareTypeset, RefusesToOverwriteTheInputPage) {
  TempDir dir;
  const raster::RgbImage page = magenta_page::make_page(200, 150, {{100, 75, 60, 50}});
  const std::string in = (dir / "P001.jpg").string();
  raster::write_jpeg(in, page, 95);
  const std::string before = testing_support::read_text(in);
  typeset::PageOutput out;
  // The extra "." spells the same file differently, so comparing the path strings as given would
  // miss the clash.
  EXPECT_THROW(typeset::prepare_typeset(in, lines({"あ"}), kIpaex, (dir / "." / "P001.jpg").string(), false,
                                        true, out),
               std::runtime_error);
  // The refusal must come before anything is written, leaving the input's bytes as they were.
  EXPECT_EQ(testing_support::read_text(in), before);
}

}  // namespace
