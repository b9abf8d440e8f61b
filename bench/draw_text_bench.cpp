// Drawing one dialogue line into a bubble-sized box, beside the floor set by FreeType
// alone: the same glyphs at the same size, loaded and rasterised with no layout, no
// tiles and no compositing.
//
// BM_DrawText/{plain,outline4,fallback,font_forms,compact} letter one 20-character
// line at size 40: as it is, with a white border of 4 pixels, with every fifth
// character missing from the main face and drawn from the fallback face, with the
// font's own vertical forms (、 。 ー from the font), and with compact punctuation. BM_StrokerOutline4 borders the
// same glyphs the common way, FreeType's stroker at radius 4 on each glyph and then
// the fills, blended onto the page glyph by glyph.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>

#include FT_GLYPH_H
#include FT_STROKER_H

#include "raster/utf8.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/glyph_tiles.h"

namespace {

const char* const kFont = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
// 20 characters: kanji, hiragana, katakana, 、 。 and ー.
const std::string kLine = "今日はとても暑いですね、アイスクリーム。";
const typeset::TextBox kBox{50, 50, 300, 400};

int chosen_size() {
  raster::RgbImage page(400, 500, 255);
  const auto r = typeset::draw_text_in_box(page, kBox, kLine, typeset::font_style(kFont));
  if (!r) throw std::runtime_error("the line does not fit");
  return r->size;
}

void BM_DrawTextInBox(benchmark::State& state) {
  raster::RgbImage page(400, 500, 255);
  int size = 0;
  for (auto _ : state) {
    const auto r = typeset::draw_text_in_box(page, kBox, kLine, typeset::font_style(kFont));
    size = r ? r->size : 0;
    benchmark::DoNotOptimize(page.data());
  }
  state.counters["size"] = size;
}
BENCHMARK(BM_DrawTextInBox)->Unit(benchmark::kMicrosecond);

void BM_FreeTypeGlyphsOnly(benchmark::State& state) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFont, 0, &face)) {
    state.SkipWithError("cannot load the font");
    return;
  }
  const int size = chosen_size();
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  const std::u32string chars = raster::utf8_decode(kLine);
  for (auto _ : state) {
    for (char32_t c : chars) {
      FT_Load_Char(face, c, typeset::kGlyphLoadFlags);  // the engine's load flags
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  state.counters["size"] = size;
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypeGlyphsOnly)->Unit(benchmark::kMicrosecond);

const char* const kFallbackFont = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
// The same line with characters 5, 10, 15 and 20 replaced by ones IPAex Gothic lacks.
const std::string kFallbackLine = "今日はと💢も暑いで✨ね、アイス😀リーム❤";
constexpr int kSize = 40;

typeset::TextStyle sized_style() {
  typeset::TextStyle style = typeset::font_style(kFont);
  style.force_size = kSize;
  return style;
}

void draw_line(benchmark::State& state, const std::string& line, const typeset::TextStyle& style) {
  raster::RgbImage page(400, 500, 255);
  int size = 0;
  for (auto _ : state) {
    const auto r = typeset::draw_text_in_box(page, kBox, line, style);
    size = r ? r->size : 0;
    benchmark::DoNotOptimize(page.data());
  }
  if (size != kSize) state.SkipWithError("the line was not drawn at size 40");
  state.counters["size"] = size;
}

void BM_DrawText_plain(benchmark::State& state) { draw_line(state, kLine, sized_style()); }
BENCHMARK(BM_DrawText_plain)->Name("BM_DrawText/plain")->Unit(benchmark::kMicrosecond);

void BM_DrawText_outline4(benchmark::State& state) {
  typeset::TextStyle style = sized_style();
  style.outline_width = 4;
  draw_line(state, kLine, style);
}
BENCHMARK(BM_DrawText_outline4)->Name("BM_DrawText/outline4")->Unit(benchmark::kMicrosecond);

void BM_DrawText_fallback(benchmark::State& state) {
  typeset::TextStyle style = sized_style();
  style.fallback_font_path = kFallbackFont;
  draw_line(state, kFallbackLine, style);
}
BENCHMARK(BM_DrawText_fallback)->Name("BM_DrawText/fallback")->Unit(benchmark::kMicrosecond);

void BM_DrawText_font_forms(benchmark::State& state) {
  typeset::TextStyle style = sized_style();
  style.glyph_forms = typeset::GlyphForms::Font;
  draw_line(state, kLine, style);
}
BENCHMARK(BM_DrawText_font_forms)->Name("BM_DrawText/font_forms")->Unit(benchmark::kMicrosecond);

void BM_DrawText_compact(benchmark::State& state) {
  typeset::TextStyle style = sized_style();
  style.breaks.punct = typeset::Punct::Compact;
  draw_line(state, kLine, style);
}
BENCHMARK(BM_DrawText_compact)->Name("BM_DrawText/compact")->Unit(benchmark::kMicrosecond);

// Blends an 8-bit bitmap in one colour onto the page at (x, y), clipped.
void blend_bitmap(raster::RgbImage& page, const FT_Bitmap& bm, int x, int y, raster::Rgb c) {
  for (int r = 0; r < static_cast<int>(bm.rows); ++r) {
    const int py = y + r;
    if (py < 0 || py >= page.height()) continue;
    const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
    for (int k = 0; k < static_cast<int>(bm.width); ++k) {
      const int px = x + k;
      const unsigned a = src[k];
      if (a == 0 || px < 0 || px >= page.width()) continue;
      uint8_t* p = page.at(px, py);
      p[0] = static_cast<uint8_t>((p[0] * (255 - a) + c.r * a + 127) / 255);
      p[1] = static_cast<uint8_t>((p[1] * (255 - a) + c.g * a + 127) / 255);
      p[2] = static_cast<uint8_t>((p[2] * (255 - a) + c.b * a + 127) / 255);
    }
  }
}

void BM_StrokerOutline4(benchmark::State& state) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, kFont, 0, &face) || FT_Stroker_New(lib, &stroker)) {
    state.SkipWithError("cannot load the font");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, kSize);
  FT_Stroker_Set(stroker, 4 * 64, FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
  const std::u32string chars = raster::utf8_decode(kLine);
  raster::RgbImage page(400, 500, 255);
  for (auto _ : state) {
    for (size_t i = 0; i < chars.size(); ++i) {
      const int x = 300 - static_cast<int>(i / 10) * 45, y = 60 + static_cast<int>(i % 10) * kSize;
      if (FT_Load_Char(face, chars[i], typeset::kGlyphLoadFlags)) continue;
      FT_Glyph border = nullptr, fill = nullptr;
      if (FT_Get_Glyph(face->glyph, &border) || FT_Get_Glyph(face->glyph, &fill)) continue;
      // The stroker's border (the outline grown on both sides), then the glyph over it.
      if (FT_Glyph_Stroke(&border, stroker, 1) == 0 && FT_Glyph_To_Bitmap(&border, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const auto* b = reinterpret_cast<FT_BitmapGlyph>(border);
        blend_bitmap(page, b->bitmap, x + b->left, y - b->top, {255, 255, 255});
      }
      if (FT_Glyph_To_Bitmap(&fill, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
        const auto* f = reinterpret_cast<FT_BitmapGlyph>(fill);
        blend_bitmap(page, f->bitmap, x + f->left, y - f->top, {20, 20, 20});
      }
      FT_Done_Glyph(border);
      FT_Done_Glyph(fill);
    }
    benchmark::DoNotOptimize(page.data());
  }
  FT_Stroker_Done(stroker);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_StrokerOutline4)->Unit(benchmark::kMicrosecond);

}  // namespace
