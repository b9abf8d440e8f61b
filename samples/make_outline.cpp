// Writes <samples folder>/outline.png: one dialogue line lettered over a black
// bubble and over a dot screentone, each twice side by side: on the left without
// a border, on the right with a white border of 3 pixels around the whole block.
// It is the picture to judge the border by: over black the plain text vanishes,
// over the dots it is hard to read, and the bordered text should read cleanly
// in both without any border crossing a neighbouring glyph's fill.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "sample_font.h"
#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/utf8.h"
#include "typeset_bubbles/draw_text.h"

namespace {

constexpr int kMargin = 24, kLabelW = 44, kPanelW = 300, kPanelH = 260, kGap = 24, kHeadH = 56;
constexpr const char* kLine = "待って！\nまだ話が\nあるの";
constexpr int kTextSize = 28;  // both sides at the same size
constexpr int kBorder = 3;
constexpr raster::Rgb kInk{20, 20, 20}, kHeadInk{30, 30, 90};

// A heading read left to right, one character at a time (so it holds no bracket or
// long vowel mark, which a cell turns for vertical text, and no letter that reaches
// below the line, since a cell centres its glyph): CJK characters a whole cell
// apart, ASCII ones a little over half a cell.
void heading(raster::RgbImage& page, const std::string& text, double x, double y, int size, const std::string& font) {
  typeset::TextStyle style = typeset::font_style(font);
  style.force_size = size;
  style.allow_overflow = true;
  style.color = kHeadInk;
  for (char32_t c : raster::utf8_decode(text)) {
    const double advance = c < 0x80 ? 0.6 * size : size;
    if (c != U' ')
      typeset::draw_text_in_box(page, {x, y, advance, double(size)}, raster::utf8_encode(c), style);
    x += advance;
  }
}

// A row's name set vertically in the left margin.
void row_label(raster::RgbImage& page, const std::string& text, int y, const std::string& font) {
  typeset::TextStyle style = typeset::font_style(font);
  style.force_size = 20;
  style.color = kHeadInk;
  if (!typeset::draw_text_in_box(page, {double(kMargin), double(y), 24.0, double(kPanelH)}, text, style))
    throw std::runtime_error("the row label does not fit: " + text);
}

// A panel's frame, two pixels thick, drawn inside its box.
void frame(raster::RgbImage& page, int x, int y) {
  raster::draw_rect_outline(page, x, y, x + kPanelW - 1, y + kPanelH - 1, 2, {0, 0, 0});
}

// A black bubble with a white rim on a light grey panel; returns the box to letter.
typeset::TextBox black_bubble(raster::RgbImage& page, int x, int y) {
  raster::fill_rect(page, x, y, x + kPanelW - 1, y + kPanelH - 1, {196, 196, 196});
  const double cx = x + kPanelW / 2.0, cy = y + kPanelH / 2.0, rx = 128, ry = 108;
  raster::fill_ellipse(page, cx, cy, rx, ry, {0, 0, 0});
  raster::stroke_ellipse_inside(page, cx, cy, rx, ry, 4, {255, 255, 255});
  frame(page, x, y);
  return {cx - 0.68 * rx, cy - 0.72 * ry, 1.36 * rx, 1.44 * ry};
}

// A screentone of dark dots on white, set in staggered rows and cut at the panel's
// edges; returns the box to letter.
typeset::TextBox screentone(raster::RgbImage& page, int x, int y) {
  raster::RgbImage tone(kPanelW, kPanelH, 255);
  constexpr double kPitch = 6.0, kRadius = 2.1;
  for (int row = 0; row * kPitch < kPanelH + kPitch; ++row)
    for (int col = -1; col * kPitch < kPanelW + kPitch; ++col) {
      const double dx = col * kPitch + (row % 2 ? kPitch / 2 : 0), dy = row * kPitch;
      const raster::Pixel<3> dot = (row + col) % 3 == 0 ? raster::Pixel<3>{0, 0, 0} : raster::Pixel<3>{70, 70, 70};
      raster::fill_ellipse(tone, dx, dy, kRadius, kRadius, dot);
    }
  for (int ty = 0; ty < kPanelH; ++ty) std::memcpy(page.at(x, y + ty), tone.row(ty), tone.stride());
  frame(page, x, y);
  return {x + 50.0, y + 30.0, kPanelW - 100.0, kPanelH - 60.0};
}

void letter(raster::RgbImage& page, const typeset::TextBox& box, const typeset::TextStyle& style) {
  const auto r = typeset::draw_text_in_box(page, box, kLine, style);
  if (!r) throw std::runtime_error("the line does not fit its box");
  if (r->size != kTextSize) throw std::runtime_error("the line was set at " + std::to_string(r->size) + " pixels");
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "samples";
  const std::string font = samples::pick_font();
  const int left = kMargin + kLabelW, right = left + kPanelW + kGap;
  const int top = kHeadH, bottom = top + kPanelH + kGap;
  raster::RgbImage page(right + kPanelW + kMargin, bottom + kPanelH + kMargin, 255);
  try {
    typeset::TextStyle plain = typeset::font_style(font);
    plain.force_size = kTextSize;
    plain.color = kInk;
    typeset::TextStyle bordered = plain;
    bordered.outline_width = kBorder;
    bordered.outline_color = {255, 255, 255};

    heading(page, "縁取りなし", left, 20, 22, font);
    heading(page, "白い縁取り 3ピクセル", right, 20, 22, font);
    row_label(page, "黒いフキダシ", top, font);
    row_label(page, "スクリーントーン", bottom, font);

    letter(page, black_bubble(page, left, top), plain);
    letter(page, black_bubble(page, right, top), bordered);
    letter(page, screentone(page, left, bottom), plain);
    letter(page, screentone(page, right, bottom), bordered);

    const std::filesystem::path out = dir / "outline.png";
    raster::write_png(out.string(), page);
    std::printf("wrote %s\n", out.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_outline: %s\n", e.what());
    return 1;
  }
  return 0;
}
