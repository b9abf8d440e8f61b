// Drawing one dialogue line into a bubble-sized box, beside the floor set by FreeType
// alone: the same glyphs at the same size, loaded and rasterised with no layout, no
// tiles and no compositing.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <stdexcept>
#include <string>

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

}  // namespace
