// The fonts' own vertical glyph forms, the upright drawing of a glyph in its em box,
// and whole texts drawn with them, checked on the Debian fonts.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "raster/compose.h"
#include "raster/utf8.h"
#include "support/test_support.h"
#include "typeset_bubbles/cells.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/glyph_tiles.h"
#include "typeset_bubbles/vertical_forms.h"

using namespace typeset;
using testing_support::kIpaexGothic;
using testing_support::kNotoSansCjk;

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";
// The face of NotoSansCJK-Regular.ttc that is Noto Sans CJK JP (checked below).
constexpr int kNotoJp = 0;

struct FontRef {
  const char* path;
  int index;
};
constexpr FontRef kIpaex{kIpaexGothic, 0};
constexpr FontRef kNoto{kNotoSansCjk, kNotoJp};

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6)), s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12)), s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18)), s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

unsigned nominal_glyph(const FontRef& f, char32_t c) { return FT_Get_Char_Index(acquire_face(f.path, f.index), c); }

// Which characters each face turns into a vertical form of its own, as the fonts
// installed here have them. Noto Sans CJK JP also has vertical designs of the full-size
// kana and of the voicing marks; IPAex Gothic has a vertical hyphen but keeps the
// full-width colon.
struct FormCase {
  char32_t c;
  bool ipaex;
  bool noto;
};
constexpr FormCase kForms[] = {
    // brackets
    {U'「', true, true}, {U'」', true, true}, {U'『', true, true}, {U'』', true, true},
    {U'（', true, true}, {U'）', true, true}, {U'【', true, true}, {U'】', true, true},
    {U'〔', true, true}, {U'〕', true, true}, {U'〈', true, true}, {U'〉', true, true},
    {U'(', false, false}, {U')', false, false},  // ASCII parentheses: no form in either
    // bars, dashes and waves
    {U'ー', true, true}, {U'―', true, true}, {U'〜', true, true}, {U'～', true, true},
    {U'—', false, false}, {U'‐', true, false}, {U'＿', true, true}, {U'｜', true, true}, {U'＝', true, true},
    // stops and leaders
    {U'。', true, true}, {U'、', true, true}, {U'，', true, true}, {U'．', true, true},
    {U'…', true, true}, {U'‥', true, true}, {U'：', false, true}, {U'；', false, false},
    {U'・', false, false}, {U'！', false, false}, {U'？', false, false},
    // small kana
    {U'ぁ', true, true}, {U'ぃ', true, true}, {U'ぅ', true, true}, {U'ぇ', true, true}, {U'ぉ', true, true},
    {U'ゃ', true, true}, {U'ゅ', true, true}, {U'ょ', true, true}, {U'っ', true, true}, {U'ゎ', true, true},
    {U'ゕ', true, true}, {U'ゖ', true, true},
    {U'ァ', true, true}, {U'ィ', true, true}, {U'ゥ', true, true}, {U'ェ', true, true}, {U'ォ', true, true},
    {U'ャ', true, true}, {U'ュ', true, true}, {U'ョ', true, true}, {U'ッ', true, true}, {U'ヮ', true, true},
    {U'ヵ', true, true}, {U'ヶ', true, true}, {U'ㇰ', true, true}, {U'ㇷ', true, true}, {U'ㇿ', true, true},
    // full-size kana, voicing marks and a kanji
    {U'あ', false, true}, {U'か', false, true}, {U'ア', false, true},
    {U'゛', false, true}, {U'゜', false, true}, {U'漢', false, false},
};

TEST(VerticalForms, FacesAreTheOnesTheTablesDescribe) {
  EXPECT_STREQ(acquire_face(kNotoSansCjk, kNotoJp)->family_name, "Noto Sans CJK JP");
  EXPECT_STREQ(acquire_face(kIpaexGothic, 0)->family_name, "IPAexGothic");
  EXPECT_TRUE(has_vert_feature(kIpaexGothic, 0));
  EXPECT_TRUE(has_vert_feature(kNotoSansCjk, kNotoJp));
}

TEST(VerticalForms, EachFaceGivesItsFormsAndNothingElse) {
  for (const FormCase& k : kForms) {
    for (const auto& [font, expected] : {std::pair{kIpaex, k.ipaex}, std::pair{kNoto, k.noto}}) {
      SCOPED_TRACE(utf8(k.c) + " in " + font.path);
      const unsigned nominal = nominal_glyph(font, k.c);
      ASSERT_NE(nominal, 0u) << "the face lacks the character; the table is out of date";
      const std::optional<unsigned> g = vertical_glyph(font.path, font.index, k.c);
      EXPECT_EQ(g.has_value(), expected);
      if (!g) continue;
      EXPECT_NE(*g, nominal);
      EXPECT_LT(*g, static_cast<unsigned>(acquire_face(font.path, font.index)->num_glyphs));
    }
  }
  // 〜 and ～ share IPAex's glyph, and so its vertical form.
  EXPECT_EQ(vertical_glyph(kIpaexGothic, 0, U'〜'), vertical_glyph(kIpaexGothic, 0, U'～'));
}

TEST(VerticalForms, CharactersTheFaceLacksGiveNothing) {
  // U+2329 and U+2126 are missing from IPAex, but their canonical equivalents 〈 (which
  // has a vertical form) and Ω are not: shaping alone would find those glyphs.
  struct Missing {
    FontRef font;
    char32_t c;
  };
  const Missing cases[] = {{kIpaex, U'\u2329'}, {kIpaex, U'\u2126'}, {kIpaex, U'\uAC00'},
                           {kIpaex, U'\U0010FFFD'}, {kNoto, U'\U0001F600'}, {kNoto, U'\U0010FFFD'}};
  for (const Missing& m : cases) {
    SCOPED_TRACE(utf8(m.c) + " in " + m.font.path);
    ASSERT_EQ(nominal_glyph(m.font, m.c), 0u);
    EXPECT_EQ(vertical_glyph(m.font.path, m.font.index, m.c), std::nullopt);
  }
}

TEST(VerticalForms, FacesWithoutVertGiveNothing) {
  const std::u32string chars = U"()…‥―—‐〈「」（）ー〜。、ぁッ\u2329";
  for (const char* path : {kDejaVuSans, kSymbola}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(has_vert_feature(path, 0));
    int present = 0;
    for (char32_t c : chars) {
      present += FT_Get_Char_Index(acquire_face(path, 0), c) != 0;
      EXPECT_EQ(vertical_glyph(path, 0, c), std::nullopt) << utf8(c);
    }
    EXPECT_GE(present, 5);  // the face has several of them horizontally
  }
}

TEST(VerticalForms, UnreadableFontsThrow) {
  const std::string missing = "/nonexistent/vertical/font.ttf";
  for (auto call : {+[](const std::string& p, int i) { (void)has_vert_feature(p, i); },
                    +[](const std::string& p, int i) { (void)vertical_glyph(p, i, U'。'); }}) {
    try {
      call(missing, 0);
      ADD_FAILURE() << "no FontError for a missing file";
    } catch (const FontError& e) {
      EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    EXPECT_THROW(call(__FILE__, 0), FontError);                 // not a font
    EXPECT_THROW(call(kNotoSansCjk, 10), FontError);            // the collection has faces 0..9
    EXPECT_THROW(call(kIpaexGothic, 1), FontError);
    EXPECT_THROW(call(kIpaexGothic, -1), FontError);
  }
}

TEST(VerticalForms, EvictedFacesComeBackTheSame) {
  // Ten faces of one collection pass through a cache that keeps fewer. Every one turns
  // the bracket; only the Japanese face sets 。 in the corner (the Traditional Chinese
  // and Hong Kong faces, 3 and 4, centre it).
  const std::optional<unsigned> first = vertical_glyph(kNotoSansCjk, kNotoJp, U'。');
  ASSERT_TRUE(first);
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 10; ++i) {
      EXPECT_TRUE(has_vert_feature(kNotoSansCjk, i)) << i;
      EXPECT_TRUE(vertical_glyph(kNotoSansCjk, i, U'「')) << i;
      EXPECT_EQ(vertical_glyph(kNotoSansCjk, i, U'。').has_value(), i % 5 != 3 && i % 5 != 4) << i;
    }
  EXPECT_EQ(vertical_glyph(kNotoSansCjk, kNotoJp, U'。'), first);
}

TEST(VerticalForms, ThreadsGetTheSameAnswers) {
  using Answers = std::vector<std::optional<unsigned>>;
  const auto answers = [] {
    Answers a;
    for (const FontRef& f : {kIpaex, kNoto})
      for (const FormCase& k : kForms) a.push_back(vertical_glyph(f.path, f.index, k.c));
    return a;
  };
  const Answers here = answers();
  std::vector<Answers> got(4);
  std::vector<std::thread> threads;
  for (Answers& a : got) threads.emplace_back([&a, &answers] { a = answers(); });
  for (std::thread& t : threads) t.join();
  for (const Answers& a : got) EXPECT_EQ(a, here);
}

// ---- drawing upright ----

struct OwnFace {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  OwnFace(const char* path, int index) {
    EXPECT_EQ(FT_Init_FreeType(&lib), 0);
    EXPECT_EQ(FT_New_Face(lib, path, index, &face), 0);
  }
  ~OwnFace() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

// The tile the em-box rule gives, drawn with a FreeType of the test's own: the face's
// typographic ascender-to-descender span fills the S x S square centred in the tile,
// the advance is centred across it, and the pen origin sits on the 1/64 grid.
std::vector<uint8_t> expected_tile(const FontRef& f, unsigned glyph, int S) {
  OwnFace own(f.path, f.index);
  const int T = tile_side(S);
  std::vector<uint8_t> px(static_cast<size_t>(T) * T, 0);
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(own.face, FT_SFNT_OS2));
  EXPECT_TRUE(os2 && os2->sTypoAscender != 0 && os2->sTypoDescender != 0);
  if (!os2) return px;
  const double a = os2->sTypoAscender, d = os2->sTypoDescender;
  EXPECT_EQ(FT_Set_Pixel_Sizes(own.face, 0, S), 0);
  EXPECT_EQ(FT_Load_Glyph(own.face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING), 0);
  FT_Outline* outline = &own.face->glyph->outline;
  const double square = (T - S) / 2.0;
  const double advance = own.face->glyph->advance.x / 64.0;
  const auto pen_x = static_cast<FT_Pos>(std::nearbyint((square + (S - advance) / 2) * 64));
  const auto baseline = static_cast<FT_Pos>(std::nearbyint((square + S * a / (a - d)) * 64));
  FT_Outline_Translate(outline, pen_x, static_cast<FT_Pos>(T) * 64 - baseline);  // y up from the bottom
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  bm.rows = bm.width = static_cast<unsigned>(T);
  bm.pitch = T;
  bm.buffer = px.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  EXPECT_EQ(FT_Outline_Get_Bitmap(own.lib, outline, &bm), 0);
  return px;
}

std::vector<uint8_t> pixels(const CoverageTile& t) {
  std::vector<uint8_t> px;
  for (int y = 0; y < t.side(); ++y) px.insert(px.end(), t.row(y), t.row(y) + t.side());
  return px;
}

unsigned vertical_or_fail(const FontRef& f, char32_t c) {
  const std::optional<unsigned> g = vertical_glyph(f.path, f.index, c);
  EXPECT_TRUE(g) << utf8(c);
  return g.value_or(0);
}

TEST(UprightGlyph, FollowsTheEmBoxRule) {
  // Noto's typographic ascender (880/1000) is not its horizontal header's (1160), so
  // that face also tells the two apart; the Latin A is narrower than the em.
  for (const FontRef& f : {kIpaex, kNoto}) {
    struct Glyph {
      const char* what;
      unsigned id;
    };
    const Glyph glyphs[] = {{"vertical 「", vertical_or_fail(f, U'「')}, {"vertical 。", vertical_or_fail(f, U'。')},
                            {"vertical ー", vertical_or_fail(f, U'ー')}, {"vertical ぁ", vertical_or_fail(f, U'ぁ')},
                            {"A", nominal_glyph(f, U'A')}};
    for (const Glyph& g : glyphs)
      for (int S : {24, 37}) {
        SCOPED_TRACE(std::string(g.what) + " at " + std::to_string(S) + " in " + f.path);
        CoverageTile tile;
        render_upright_glyph(acquire_face(f.path, f.index), g.id, S, 0, tile);
        ASSERT_EQ(tile.side(), tile_side(S));
        ASSERT_TRUE(tile.ink());
        EXPECT_EQ(pixels(tile), expected_tile(f, g.id, S));
      }
  }
}

TEST(UprightGlyph, VerticalFormsSitWhereVerticalTextWantsThem) {
  for (const FontRef& f : {kIpaex, kNoto})
    for (int S : {24, 40}) {
      SCOPED_TRACE(std::string(f.path) + " at " + std::to_string(S));
      const int T = tile_side(S);
      const double half = T / 2.0, s0 = half - S / 2.0, s1 = half + S / 2.0;
      FT_Face face = acquire_face(f.path, f.index);
      CoverageTile tile;
      // 。 and 、 in the upper-right quarter of the square.
      for (char32_t c : {U'。', U'、'}) {
        render_upright_glyph(face, vertical_or_fail(f, c), S, 0, tile);
        const std::optional<raster::Bounds> ink = tile.ink();
        ASSERT_TRUE(ink) << utf8(c);
        EXPECT_GE(ink->x0, half) << utf8(c);
        EXPECT_LE(ink->x1, s1) << utf8(c);
        EXPECT_GE(ink->y0, s0) << utf8(c);
        EXPECT_LE(ink->y1, half) << utf8(c);
      }
      // Turned forms: the vertical glyph's ink is the horizontal one's on its side.
      struct Turned {
        char32_t c;
        bool wide;  // the horizontal glyph is wider than tall
      };
      for (const Turned& k : {Turned{U'ー', true}, Turned{U'〜', true}, Turned{U'…', true}, Turned{U'―', true},
                              Turned{U'（', false}, Turned{U'」', false}}) {
        SCOPED_TRACE(utf8(k.c));
        render_upright_glyph(face, nominal_glyph(f, k.c), S, 0, tile);
        const std::optional<raster::Bounds> h = tile.ink();
        render_upright_glyph(face, vertical_or_fail(f, k.c), S, 0, tile);
        const std::optional<raster::Bounds> v = tile.ink();
        ASSERT_TRUE(h && v);
        EXPECT_EQ(h->width() > h->height(), k.wide);
        EXPECT_EQ(v->height() > v->width(), k.wide);
      }
    }
}

TEST(UprightGlyph, FauxBoldGrowsTheGlyphAllRound) {
  for (const FontRef& f : {kIpaex, kNoto}) {
    SCOPED_TRACE(f.path);
    FT_Face face = acquire_face(f.path, f.index);
    const unsigned g = vertical_or_fail(f, U'「');
    CoverageTile plain, bold;
    render_upright_glyph(face, g, 40, 0, plain);
    render_upright_glyph(face, g, 40, 2, bold);
    const std::vector<uint8_t> p = pixels(plain), b = pixels(bold);
    ASSERT_EQ(p.size(), b.size());
    size_t darker = 0;
    for (size_t i = 0; i < p.size(); ++i) {
      ASSERT_GE(b[i], p[i]) << "pixel " << i;
      darker += b[i] > p[i];
    }
    EXPECT_GT(darker, 100u);
    const raster::Bounds pi = plain.ink().value(), bi = bold.ink().value();
    for (int grow : {pi.x0 - bi.x0, pi.y0 - bi.y0, bi.x1 - pi.x1, bi.y1 - pi.y1}) {
      EXPECT_GE(grow, 1);
      EXPECT_LE(grow, 3);
    }
  }
}

TEST(UprightGlyph, OddInputs) {
  FT_Face face = acquire_face(kIpaexGothic, 0);
  CoverageTile tile;
  for (int S : {0, -3, kMaxPixelSize + 1}) EXPECT_THROW(render_upright_glyph(face, 1, S, 0, tile), FontError) << S;
  // A glyph id past the font's last leaves a clean tile of the right side, also after ink.
  render_upright_glyph(face, vertical_or_fail(kIpaex, U'。'), 30, 0, tile);
  ASSERT_TRUE(tile.ink());
  render_upright_glyph(face, static_cast<unsigned>(face->num_glyphs) + 5, 30, 0, tile);
  EXPECT_EQ(tile.side(), tile_side(30));
  EXPECT_EQ(tile.ink(), std::nullopt);
}

// ---- drawing whole texts with the font's forms ----

raster::RgbImage white_page() { return raster::RgbImage(140, 340, 255); }
// One column at most six rows of 40 pixels high; the column's centre is x = 70.5.
constexpr TextBox kColumnBox{30.5, 20.25, 80, 300};

TextStyle forms_style(const FontRef& f, GlyphForms forms, int size = 40, bool bold = false) {
  TextStyle s = font_style(f.path, f.index);
  s.force_size = size;
  s.glyph_forms = forms;
  s.bold = bold;
  return s;
}

raster::RgbImage drawn(const std::string& text, const TextStyle& style, int size = 40) {
  raster::RgbImage page = white_page();
  const auto r = draw_text_in_box(page, kColumnBox, text, style);
  EXPECT_TRUE(r && r->size == size && r->cols == 1) << text;
  return page;
}

TEST(FontForms, CharactersWithoutFormsDrawAsBefore) {
  // Characters the face has no vertical form for, in faces with `vert`, and turned
  // brackets, bars and leaders in faces without it: the font's forms change nothing.
  const FontRef dejavu{kDejaVuSans, 0}, symbola{kSymbola, 0};
  struct Case {
    FontRef font;
    const char* text;
  };
  const Case cases[] = {
      {kIpaex, "あいう漢字"}, {kIpaex, "！？・；(\n12漢"}, {kNoto, "漢字！・；)"},
      {dejavu, "(A…)―—‐"},  {symbola, "(の…)―‐“"},
  };
  for (const Case& c : cases)
    for (bool bold : {false, true}) {
      SCOPED_TRACE(std::string(c.text) + " in " + c.font.path + (bold ? ", bold" : ""));
      for (char32_t ch : raster::utf8_decode(c.text)) {
        if (ch != U'\n') {
          ASSERT_NE(nominal_glyph(c.font, ch), 0u) << utf8(ch) << ": the face lacks it";
        }
      }
      raster::RgbImage rotate = white_page(), font = white_page();
      const auto a = draw_text_in_box(rotate, kColumnBox, c.text, forms_style(c.font, GlyphForms::Rotate, 30, bold));
      const auto b = draw_text_in_box(font, kColumnBox, c.text, forms_style(c.font, GlyphForms::Font, 30, bold));
      ASSERT_TRUE(a && b);
      EXPECT_EQ(a->size, b->size);
      EXPECT_FALSE(rotate == white_page());
      EXPECT_TRUE(font == rotate);
    }
}

// A cell as the test expects it drawn: `c` from the face `font`, upright as the face's
// vertical glyph or as render_cell draws it.
struct Expected {
  char32_t c;
  FontRef font;
  bool upright;
};

// The page of one column of such cells at size S on the white page, every tile
// pasted by hand: the column centred in kColumnBox, each cell's S x S square centred
// on its row, the tile's corner rounded to the nearest pixel.
raster::RgbImage pasted_column(const std::vector<Expected>& cells, int S, int stroke, raster::Rgb color) {
  raster::RgbImage page = white_page();
  const TextBox& box = kColumnBox;
  const double top = box.y + (box.h - static_cast<double>(cells.size()) * S) / 2, cx = box.x + box.w / 2;
  const int T = tile_side(S);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Expected& e = cells[i];
    const double cy = top + (static_cast<double>(i) + 0.5) * S;
    const int x = static_cast<int>(std::nearbyint(cx - T / 2.0)), y = static_cast<int>(std::nearbyint(cy - T / 2.0));
    if (e.upright) {
      CoverageTile tile;
      render_upright_glyph(acquire_face(e.font.path, e.font.index), vertical_or_fail(e.font, e.c), S, stroke, tile);
      raster::GrayImage cov(T, T);
      for (int r = 0; r < T; ++r) std::memcpy(cov.row(r), tile.row(r), static_cast<size_t>(T));
      raster::paste_coverage(page, cov, x, y, color);
    } else {
      const Cell cell = build_cells(utf8(e.c)).at(0);
      raster::paste_rgba(page, render_cell(cell, Face{e.font.path, e.font.index, S}, S, color, stroke).tile, x, y);
    }
  }
  return page;
}

// Whether kForms gives the face a vertical form of `c`.
bool listed_form(const FontRef& f, char32_t c) {
  for (const FormCase& k : kForms)
    if (k.c == c) return std::string_view(f.path) == kIpaexGothic ? k.ipaex : k.noto;
  ADD_FAILURE() << utf8(c) << " is not in the table of forms";
  return false;
}

TEST(FontForms, FormsAreDrawnUprightInTheirCells) {
  struct Case {
    FontRef font;
    const char* text;
    int size;
    bool bold;
  };
  const Case cases[] = {
      {kIpaex, "「ー」", 40, false}, {kIpaex, "「ー」", 40, true},        {kIpaex, "「あー」。", 37, true},
      {kNoto, "「あー」。", 40, false}, {kNoto, "『ぁ…』、", 33, true},
  };
  const raster::Rgb color{30, 40, 50};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " in " + c.font.path + " at " + std::to_string(c.size) +
                 (c.bold ? ", bold" : ""));
    std::vector<Expected> cells;
    for (char32_t ch : raster::utf8_decode(c.text)) cells.push_back({ch, c.font, listed_form(c.font, ch)});
    TextStyle style = forms_style(c.font, GlyphForms::Font, c.size, c.bold);
    style.color = color;
    const int stroke = c.bold ? std::max(1, static_cast<int>(std::nearbyint(c.size * 0.045))) : 0;
    const raster::RgbImage page = drawn(c.text, style, c.size);
    EXPECT_TRUE(page == pasted_column(cells, c.size, stroke, color));
    style.glyph_forms = GlyphForms::Rotate;
    EXPECT_FALSE(page == drawn(c.text, style, c.size));
  }
}

TEST(FontForms, FauxBoldStillThickensTheForms) {
  const raster::RgbImage plain = drawn("「ー」", forms_style(kIpaex, GlyphForms::Font));
  const raster::RgbImage bold = drawn("「ー」", forms_style(kIpaex, GlyphForms::Font, 40, true));
  ASSERT_FALSE(plain == white_page());
  // Every pixel is at least as dark, and many darker.
  size_t darker = 0;
  for (int y = 0; y < plain.height(); ++y)
    for (int x = 0; x < plain.width(); ++x) {
      ASSERT_LE(bold.at(x, y)[0], plain.at(x, y)[0]) << x << "," << y;
      darker += bold.at(x, y)[0] < plain.at(x, y)[0];
    }
  EXPECT_GT(darker, 200u);
}

// Bounds of the pixels unlike white.
std::optional<raster::Bounds> inked(const raster::RgbImage& img) {
  std::optional<raster::Bounds> b;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const uint8_t* p = img.at(x, y);
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      if (!b) b = raster::Bounds{x, y, x + 1, y + 1};
      b->x0 = std::min(b->x0, x), b->y0 = std::min(b->y0, y);
      b->x1 = std::max(b->x1, x + 1), b->y1 = std::max(b->y1, y + 1);
    }
  return b;
}

TEST(FontForms, TheBorderFollowsTheForms) {
  // A red border of 3 pixels around the upright glyphs: the fill is unchanged where it
  // is solid, and the border reaches 3 pixels (give or take the one its edge rounds
  // to) past the fill on every side.
  constexpr int kWidth = 3;
  const raster::Rgb red{255, 0, 0}, ink{20, 20, 20};
  TextStyle style = forms_style(kIpaex, GlyphForms::Font);
  const raster::RgbImage fill = drawn("「ー」", style);
  style.outline_width = kWidth;
  style.outline_color = red;
  const raster::RgbImage bordered = drawn("「ー」", style);
  const std::optional<raster::Bounds> f = inked(fill), b = inked(bordered);
  ASSERT_TRUE(f && b);
  for (int grow : {f->x0 - b->x0, f->y0 - b->y0, b->x1 - f->x1, b->y1 - f->y1}) {
    EXPECT_GE(grow, kWidth - 1);
    EXPECT_LE(grow, kWidth + 1);
  }
  size_t solid = 0, border = 0;
  for (int y = 0; y < fill.height(); ++y)
    for (int x = 0; x < fill.width(); ++x) {
      const uint8_t *p = fill.at(x, y), *q = bordered.at(x, y);
      if (p[0] == ink.r && p[1] == ink.g && p[2] == ink.b) {
        ++solid;
        EXPECT_TRUE(q[0] == ink.r && q[1] == ink.g && q[2] == ink.b) << x << "," << y;
      }
      border += q[0] == red.r && q[1] == red.g && q[2] == red.b;
    }
  EXPECT_GT(solid, 100u);
  EXPECT_GT(border, 300u);
  // The turned glyphs' border is another.
  style.glyph_forms = GlyphForms::Rotate;
  EXPECT_FALSE(bordered == drawn("「ー」", style));
}

TEST(FontForms, AFallbackCharacterTakesTheFallbackFacesForm) {
  // DejaVu Sans has the parentheses but no Japanese: the brackets and the bar come
  // from IPAex, upright as IPAex's vertical glyphs, the parentheses turned as ever.
  const FontRef dejavu{kDejaVuSans, 0};
  TextStyle style = forms_style(dejavu, GlyphForms::Font);
  style.fallback_font_path = kIpaexGothic;
  ASSERT_EQ(nominal_glyph(dejavu, U'「'), 0u);
  const raster::RgbImage page = drawn("(「ー」)", style);
  const std::vector<Expected> cells = {
      {U'(', dejavu, false}, {U'「', kIpaex, true}, {U'ー', kIpaex, true}, {U'」', kIpaex, true}, {U')', dejavu, false}};
  EXPECT_TRUE(page == pasted_column(cells, 40, 0, style.color));
}

}  // namespace
