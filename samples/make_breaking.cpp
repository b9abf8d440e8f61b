// Writes <samples folder>/breaking.png: the same six dialogue lines in the same
// boxes, lettered on the left with character breaking and weak kinsoku, and on
// the right with phrase breaking, strong kinsoku, three-digit tate-chu-yoko and
// !? pairs across the column, each side under its heading. It is the picture to
// judge the line breaking by.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "sample_font.h"
#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/utf8.h"
#include "typeset_bubbles/draw_text.h"

namespace {

constexpr int kBoxW = 150, kBoxH = 270, kGap = 24, kMargin = 30, kHeadH = 70, kPerRow = 3;
constexpr const char* kLines[] = {
    "明日は遅刻するから先に行っててね",     "えっ……本当に100円しかないの!?",
    "人々の声がずっと聞こえていた〜",       "あと365日しかないんだよ!!",
    "「ちょっと待って」って言ったのに――", "私はずっと、あなたのことを信じていました"};

// A heading read left to right: one character a cell, each set on its own (so
// it holds no bracket or long vowel mark, which a cell turns for vertical text).
void heading(raster::RgbImage& page, const std::string& text, double x, double y, int size,
             const std::string& font) {
  typeset::TextStyle style = typeset::font_style(font);
  style.force_size = size;
  style.allow_overflow = true;
  style.color = {30, 30, 90};
  for (char32_t c : raster::utf8_decode(text)) {
    typeset::draw_text_in_box(page, {x, y, double(size), double(size)}, raster::utf8_encode(c), style);
    x += size;
  }
}

void side(raster::RgbImage& page, int ox, const typeset::TextStyle& style) {
  int i = 0;
  for (const char* line : kLines) {
    const int x = ox + (i % kPerRow) * (kBoxW + kGap), y = kHeadH + (i / kPerRow) * (kBoxH + kGap);
    raster::draw_rect_outline(page, x - 1, y - 1, x + kBoxW, y + kBoxH, 1, {190, 196, 210});
    if (!typeset::draw_text_in_box(page, {double(x), double(y), double(kBoxW), double(kBoxH)}, line, style))
      throw std::runtime_error(std::string("the line does not fit its box: ") + line);
    ++i;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "samples";
  const std::string font = samples::pick_font();
  const int side_w = kPerRow * kBoxW + (kPerRow - 1) * kGap;
  const int rows = (std::size(kLines) + kPerRow - 1) / kPerRow;
  raster::RgbImage page(2 * side_w + 3 * kMargin + kMargin, kHeadH + rows * (kBoxH + kGap) + kMargin, 255);
  try {
    typeset::TextStyle today = typeset::font_style(font);
    today.force_size = 30;  // both sides at the same size where it fits
    typeset::TextStyle phrases = today;
    phrases.breaks = {typeset::Breaking::Phrase, typeset::Kinsoku::Strong};
    phrases.cells = {3, true};
    const int left = kMargin, right = 3 * kMargin + side_w;
    raster::fill_rect(page, 2 * kMargin + side_w, 16, 2 * kMargin + side_w, page.height() - 16, {200, 200, 200});
    heading(page, "いまの改行：1字ごと・弱い禁則", left, 20, 20, font);
    heading(page, "文節で改行・強い禁則・縦中横3桁と!?", right, 20, 20, font);
    side(page, left, today);
    side(page, right, phrases);
    const std::filesystem::path out = dir / "breaking.png";
    raster::write_png(out.string(), page);
    std::printf("wrote %s\n", out.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_breaking: %s\n", e.what());
    return 1;
  }
  return 0;
}
