// Writes <samples folder>/forms.png: the same four lines of dialogue, dense with
// brackets, long vowel bars, leaders, commas and stops, each in its own oval bubble,
// lettered three ways side by side: with the engine's own vertical forms and every
// mark on a whole row (as always), with the font's own vertical glyphs, and with the
// font's glyphs and the brackets, commas and stops on half a row. One row of panels
// per face (IPAex Gothic, Noto Sans CJK JP), every bubble at one size. It is
// the picture to judge the font's forms and the compact punctuation by.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_font.h"
#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/utf8.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/glyph_tiles.h"

namespace {

// A line and the half-axes of its bubble (the same in every panel).
struct Line {
  const char* text;
  double rx, ry;
};
// In reading order, the first bubble on the right. With whole rows the first two
// lines need a second column and the stop of the last hangs below its column; with
// half-row marks the three of them take one column each.
constexpr Line kLines[] = {
    {"「えーっと……」", 62, 158},
    {"『待って』、そこ！", 62, 158},
    {"（小声）ねぇ、聞いてる？", 62, 158},
    {"「ホント」だよ。", 62, 158},
};

struct Variant {
  const char* heading;
  typeset::GlyphForms forms;
  typeset::Punct punct;
};
constexpr Variant kVariants[] = {
    {"いつもの字形", typeset::GlyphForms::Rotate, typeset::Punct::Full},
    {"書体の縦組み字形", typeset::GlyphForms::Font, typeset::Punct::Full},
    {"＋約物を半角に", typeset::GlyphForms::Font, typeset::Punct::Compact},
};

struct RowFace {
  const char* label;  // the family name, set in the face itself
  const char* path;
  int index;
};
constexpr RowFace kFaces[] = {
    {"IPAexGothic", "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf", 0},
    {"Noto Sans CJK JP", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
};

constexpr int kTextSize = 32;  // every bubble, both faces
constexpr int kMargin = 24, kBubbleGap = 10, kPanelPad = 12, kPanelGap = 24, kHeadH = 60, kLabelH = 44;
constexpr raster::Rgb kInk{20, 20, 20}, kHeadInk{30, 30, 90};
constexpr raster::Pixel<3> kPanelTone{222, 226, 232};

// A panel holds the bubbles side by side.
int panel_width() {
  double w = 2 * kPanelPad - kBubbleGap;
  for (const Line& l : kLines) w += 2 * l.rx + kBubbleGap;
  return static_cast<int>(std::ceil(w));
}
int panel_height() {
  double h = 0;
  for (const Line& l : kLines) h = std::max(h, 2 * l.ry);
  return static_cast<int>(std::ceil(h)) + 2 * kPanelPad;
}

// Text read left to right along the baseline `baseline` from x: each character is
// drawn as its own cell, placed so that its measured box (which a cell centres) lands
// where horizontal setting puts it, the pen moving on by the glyph's advance. Only for
// characters a cell draws as they are (no brackets, bars, stops or small kana, which
// a cell turns or moves for vertical text).
void horizontal(raster::RgbImage& page, const std::string& text, double x, double baseline, int size,
                const std::string& path, int index) {
  typeset::TextStyle style = typeset::font_style(path, index);
  style.force_size = size;
  style.allow_overflow = true;
  style.color = kHeadInk;
  const typeset::Face face{path, index, size};
  for (char32_t c : raster::utf8_decode(text)) {
    const typeset::TextExtent e = typeset::measure_text(face, std::u32string(1, c));
    FT_Face ft = typeset::acquire_face(path, index);  // measure_text left it at `size`
    const double ascender = ft->size->metrics.ascender / 64.0;
    if (FT_Load_Char(ft, c, typeset::kGlyphLoadFlags) != 0) throw std::runtime_error("no glyph for a heading");
    const double advance = ft->glyph->advance.x / 64.0;
    if (c != U' ') {
      const double cx = x + (e.left + e.right) / 2, cy = baseline - ascender + (e.top + e.bottom) / 2;
      typeset::draw_text_in_box(page, {cx - size / 2.0, cy - size / 2.0, double(size), double(size)},
                                raster::utf8_encode(c), style);
    }
    x += advance;
  }
}

// A white oval bubble with a black edge; returns the box to letter.
typeset::TextBox bubble(raster::RgbImage& page, double cx, double cy, double rx, double ry) {
  raster::fill_ellipse(page, cx, cy, rx, ry, {255, 255, 255});
  raster::stroke_ellipse_inside(page, cx, cy, rx, ry, 3, {0, 0, 0});
  return {cx - 0.74 * rx, cy - 0.76 * ry, 1.48 * rx, 1.52 * ry};
}

// One panel: the bubbles right to left, every line lettered with `style` at kTextSize.
void panel(raster::RgbImage& page, int x, int y, const typeset::TextStyle& style) {
  const int w = panel_width(), h = panel_height();
  raster::fill_rect(page, x, y, x + w - 1, y + h - 1, kPanelTone);
  raster::draw_rect_outline(page, x, y, x + w - 1, y + h - 1, 2, {0, 0, 0});
  double right = x + w - kPanelPad;
  const double cy = y + h / 2.0;
  for (const Line& l : kLines) {
    const typeset::TextBox box = bubble(page, right - l.rx, cy, l.rx, l.ry);
    const auto r = typeset::draw_text_in_box(page, box, l.text, style);
    if (!r) throw std::runtime_error(std::string("the line does not fit its bubble: ") + l.text);
    if (r->size != kTextSize)
      throw std::runtime_error(std::string(l.text) + " was set at " + std::to_string(r->size) + " pixels");
    right -= 2 * l.rx + kBubbleGap;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path dir = argc > 1 ? argv[1] : "samples";
  const std::string head_font = samples::pick_font();
  const int pw = panel_width(), row_h = kLabelH + panel_height() + kPanelGap;
  const int n_variants = static_cast<int>(std::size(kVariants)), n_faces = static_cast<int>(std::size(kFaces));
  raster::RgbImage page(2 * kMargin + n_variants * pw + (n_variants - 1) * kPanelGap,
                        kHeadH + n_faces * row_h - kPanelGap + kMargin, 255);
  try {
    for (int v = 0; v < n_variants; ++v)
      horizontal(page, kVariants[v].heading, kMargin + v * (pw + kPanelGap) + 4, 42, 26, head_font, 0);
    for (int f = 0; f < n_faces; ++f) {
      const RowFace& face = kFaces[f];
      const int top = kHeadH + f * row_h;
      raster::fill_rect(page, kMargin, top + 4, page.width() - kMargin - 1, top + 5, {150, 150, 170});
      horizontal(page, face.label, kMargin + 4, top + 33, 22, face.path, face.index);
      for (int v = 0; v < n_variants; ++v) {
        typeset::TextStyle style = typeset::font_style(face.path, face.index);
        style.force_size = kTextSize;
        style.color = kInk;
        style.glyph_forms = kVariants[v].forms;
        style.breaks.punct = kVariants[v].punct;
        panel(page, kMargin + v * (pw + kPanelGap), top + kLabelH, style);
      }
    }
    const std::filesystem::path out = dir / "forms.png";
    raster::write_png(out.string(), page);
    std::printf("wrote %s\n", out.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_forms: %s\n", e.what());
    return 1;
  }
  return 0;
}
