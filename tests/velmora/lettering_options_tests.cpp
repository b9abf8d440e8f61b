// The typesetting options of text and bubble records: the bytes written, the
// schema, values that fail their record, and replay drawing with them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "replay_page.h"
#include "support/test_support.h"
#include "typeset_bubbles/draw_text.h"
#include "velmora/model/lettering.h"
#include "velmora/model/record_file.h"
#include "velmora/model/records.h"
#include "velmora/model/replay.h"

using testing::HasSubstr;
using testing_support::kIpaexGothic;
using velmora::Json;

namespace {

using replay_page::page;

// Draws the records in order on the shared test page. `failures` may be left null by tests that
// only compare pixels. When given, it holds the result of this call alone, so one list can serve
// several calls.
raster::RgbImage replayed(std::initializer_list<Json> records, std::vector<velmora::ReplayFailure>* failures = nullptr) {
  return replay_page::replayed(replay_page::list(records), std::nullopt, failures);
}

velmora::Lettering every_option() {
  velmora::Lettering l;
  l.text = "あと100回!?";
  l.font_path = kIpaexGothic;
  // This replaces the whole `breaks` value, so `punct` has to be set after it, as is done further
  // down. In the other order it would fall back to its default and "punct" would not be written.
  l.breaks = {typeset::Breaking::Phrase, typeset::Kinsoku::Strong};
  l.cells = {3, true};
  l.outline_width = 3;
  // Black, because white is the default and a default is not written.
  l.outline_color = {0, 0, 0};
  l.row_pitch = 1.25;
  l.col_pitch = 1.5;
  l.fallback_font_path = "/fonts/extra.ttc";
  l.fallback_font_index = 2;
  l.glyph_forms = typeset::GlyphForms::Font;
  l.breaks.punct = typeset::Punct::Compact;
  return l;
}

// A face with the 💢 that the main font lacks. Tests that only write records use it as plain text,
// but those that draw with it need the file to be installed.
constexpr const char* kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

TEST(LetteringOptions, WrittenAfterEveryOtherFieldOnlyWhenNotAtTheirDefault) {
  const Json text = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, every_option());
  // The bytes are compared whole because the order of the keys and the one-space indent are part
  // of the format. The schema is the newer one as soon as a single option is present.
  EXPECT_EQ(velmora::record_file_text("P001.png", {velmora::make_record(text)}),
            "{\n \"schema\": \"tobirako.studio/2\",\n \"base_image\": \"P001.png\",\n \"edits\": [\n  {\n"
            "   \"kind\": \"text\",\n   \"mode\": \"rect\",\n   \"box\": [\n    1,\n    2,\n    30,\n    40\n   ],\n"
            "   \"erase\": [\n    255,\n    255,\n    255\n   ],\n   \"mask_png\": null,\n"
            "   \"text\": \"あと100回!?\",\n   \"auto\": true,\n   \"size\": 20,\n"
            "   \"color\": [\n    20,\n    20,\n    20\n   ],\n   \"emph_color\": [\n    200,\n    30,\n    30\n   ],\n"
            "   \"bold\": false,\n   \"font_path\": \"" + std::string(kIpaexGothic) + "\",\n   \"font_index\": 0,\n"
            "   \"breaking\": \"phrase\",\n   \"kinsoku\": \"strong\",\n   \"tcy_digits\": 3,\n"
            "   \"tcy_marks\": true,\n   \"outline_width\": 3,\n   \"outline_color\": [\n    0,\n    0,\n    0\n   ],\n"
            "   \"row_pitch\": 1.25,\n   \"col_pitch\": 1.5,\n   \"fallback_font_path\": \"/fonts/extra.ttc\",\n"
            "   \"fallback_font_index\": 2,\n   \"glyph_forms\": \"font\",\n   \"punct\": \"compact\"\n  }\n ]\n}");

  // In a bubble record they follow the shape parameters and the text layout.
  const Json bubble = velmora::make_bubble_record({10, 10, 80, 60}, std::nullopt, 7, {255, 255, 255}, {20, 20, 20},
                                                  every_option(), {{"shape", "oval"}}, {{"text_dy", 3}});
  std::vector<std::string> keys;
  for (auto it = bubble.begin(); it != bubble.end(); ++it) keys.push_back(it.key());
  // Guards the iterator arithmetic below: stepping back 14 from the end of a shorter list would be
  // undefined. The 14 are the shape, the text offset and the twelve options.
  ASSERT_GE(keys.size(), 14u);
  EXPECT_THAT(std::vector<std::string>(keys.end() - 14, keys.end()),
              testing::ElementsAre("shape", "text_dy", "breaking", "kinsoku", "tcy_digits", "tcy_marks",
                                   "outline_width", "outline_color", "row_pitch", "col_pitch", "fallback_font_path",
                                   "fallback_font_index", "glyph_forms", "punct"));

  // One option away from its default writes that one alone.
  velmora::Lettering one;
  // The other fields of `one` stay at their defaults, which also shows that an option left alone
  // adds no key to the record.
  one.cells.tcy_digits = 4;
  const Json r = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, one);
  EXPECT_FALSE(r.contains("breaking") || r.contains("kinsoku") || r.contains("tcy_marks"));
  EXPECT_EQ(r.at("tcy_digits"), 4);
  // A fallback face's index is written only when it is not 0; the path only when set.
  velmora::Lettering fallback;
  fallback.fallback_font_path = kSymbola;
  const Json f = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, fallback);
  EXPECT_EQ(f.at("fallback_font_path"), kSymbola);
  EXPECT_FALSE(f.contains("fallback_font_index") || f.contains("outline_width") || f.contains("row_pitch"));
}

TEST(LetteringOptions, TheSchemaNamesFilesThatUseThem) {
  // Default lettering writes none of the options, so this record stands for one in the older
  // schema.
  const Json plain = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, {});
  Json with = plain;
  EXPECT_STREQ(velmora::record_schema({velmora::make_record(plain)}), "tobirako.studio/1");
  EXPECT_STREQ(velmora::record_schema({}), "tobirako.studio/1");
  for (const char* key : {"breaking", "kinsoku", "tcy_digits", "tcy_marks", "outline_width", "outline_color", "row_pitch",
                          "col_pitch", "fallback_font_path", "fallback_font_index", "glyph_forms", "punct"}) {
    // Each key is tried alone beside a plain record: one record with one option is enough to raise
    // the schema of the whole file, and its value isn't looked at.
    Json rec = plain;
    rec[key] = nullptr;  // even a value that fails is a field of the newer schema
    EXPECT_STREQ(velmora::record_schema({velmora::make_record(plain), velmora::make_record(rec)}),
                 "tobirako.studio/2")
        << key;
  }
  // Both schemas read back, the records unchanged.
  with["tcy_marks"] = true;
  // Writing, reading and writing again must give the same bytes. The schema is worked out from the
  // records each time, so it survives without being stored with them.
  const std::string file = velmora::record_file_text("", {velmora::make_record(with)});
  auto back = velmora::edits_from_text(file, "x", [](const std::string&) {});
  ASSERT_TRUE(back && back->size() == 1u);
  EXPECT_EQ(*(*back)[0], with);
  EXPECT_EQ(velmora::record_file_text("", *back), file);
}

TEST(LetteringOptions, ValuesThatCannotBeUsedFailTheRecordNamingTheField) {
  struct Case {
    const char* key;
    Json value;
  };
  // The numbers sit just outside what is allowed: outlines go from 0 to 100, pitches from 0.5 to
  // 3. Names are case-sensitive, so "Phrase" fails where "phrase" works, and no type is converted:
  // 1 is not true and "3" is not 3. Null fails for the options listed with it.
  const std::vector<Case> bad = {
      {"breaking", "poem"},   {"breaking", 1},        {"breaking", nullptr},  {"breaking", "Phrase"},
      {"kinsoku", "strict"},  {"kinsoku", true},      {"tcy_digits", 9},      {"tcy_digits", 1},
      {"tcy_digits", 3.5},    {"tcy_digits", "3"},    {"tcy_digits", nullptr}, {"tcy_digits", -2},
      {"tcy_marks", 1},       {"tcy_marks", "true"},  {"tcy_marks", nullptr},
      {"outline_width", -1},  {"outline_width", 101}, {"outline_width", 2.5}, {"outline_width", nullptr},
      {"outline_color", {255, 255}}, {"outline_color", {0, 0, 256}}, {"outline_color", "#ffffff"},
      {"outline_color", nullptr},
      {"row_pitch", 0.49},    {"row_pitch", 3.01},    {"row_pitch", "1.2"},   {"row_pitch", nullptr},
      {"col_pitch", 0.0},     {"col_pitch", 3.5},     {"col_pitch", true},
      {"fallback_font_path", 3}, {"fallback_font_path", {"a.ttf"}},
      {"fallback_font_index", -1}, {"fallback_font_index", 0.5}, {"fallback_font_index", nullptr},
      {"glyph_forms", "vert"}, {"glyph_forms", true}, {"glyph_forms", nullptr}, {"glyph_forms", "Font"},
      {"punct", "half"},      {"punct", 1},           {"punct", nullptr},
  };
  const Json base = {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
                     {"mask_png", nullptr}, {"text", "あいう"}};
  for (const Case& c : bad) {
    // A fresh copy per case keeps exactly one bad field in the record, so the single failure must
    // come from it. The line counts records from 1 and names the field.
    Json rec = base;
    rec[c.key] = c.value;
    std::vector<velmora::ReplayFailure> failures;
    // A text record that fails leaves the page as it was, its erasing included.
    EXPECT_EQ(replayed({rec}, &failures), page()) << rec.dump();
    ASSERT_EQ(failures.size(), 1u) << rec.dump();
    EXPECT_THAT(velmora::replay_failure_line(failures[0]),
                HasSubstr(std::string("1件目の編集を再現できませんでした: 「") + c.key + "」"));
  }
  // A whole number written as 3.0 is 3.
  Json three = base, point = base;
  // JSON tells 3 and 3.0 apart, but the reader takes a float without a fraction as a whole number.
  // 3.5, in the list above, fails.
  three["tcy_digits"] = 3;
  point["tcy_digits"] = 3.0;
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({point}, &failures), replayed({three}));
  EXPECT_TRUE(failures.empty());
}

TEST(LetteringOptions, CheckedOnlyWhenThereIsLetteringToDraw) {
  const Json bubble = {{"kind", "bubble"}, {"box", {30, 20, 160, 120}}, {"tail", {200, 190}}, {"seed", 7},
                       {"text", "あいう"}, {"shape", "oval"}};
  Json bad = bubble;
  bad["breaking"] = "poem";
  Json bare = bubble;
  // The same bubble with no text: its drawing is what must remain when the lettering of `bad`
  // fails.
  bare["text"] = "";
  // The bubble is still drawn; only its lettering fails.
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({bad}, &failures), replayed({bare}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0].error, HasSubstr("「breaking」"));
  // Without text nothing is read, so nothing fails.
  Json empty = bad;
  empty["text"] = "";
  // The text is a single full-width space, which counts as blank, so the unusable "many" is never
  // read.
  Json blank_text = {{"kind", "text"}, {"box", {1, 1, 20, 20}}, {"text", "　"}, {"tcy_digits", "many"}};
  EXPECT_EQ(replayed({empty, blank_text}, &failures), replayed({bare, blank_text}));
  EXPECT_TRUE(failures.empty());
}

TEST(LetteringOptions, ReplayDrawsWithThem) {
  Json rec = {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
              {"mask_png", nullptr}, {"text", "明日は遅刻するから先に行ってて100!?"},
              {"breaking", "phrase"}, {"kinsoku", "strong"}, {"tcy_digits", 3}, {"tcy_marks", true}};
  // The expected page is built without replay: fill the box with the erase colour, then draw the
  // text with the same options set directly on a style. Equal pixels then prove that each field of
  // the record reached the drawing code.
  raster::RgbImage expected = page();
  // The box is 120 by 140 at (40, 30), so its far edges, 160 and 170, are not filled. One pixel
  // more would already make the pages differ.
  for (int y = 30; y < 170; ++y)
    for (int x = 40; x < 160; ++x) std::memset(expected.at(x, y), 255, 3);
  typeset::TextStyle style = typeset::font_style(kIpaexGothic);
  // The record has no emph_color, so replay falls back to 200, 30, 30, and the style built here
  // has to carry the same colour.
  style.emph_color = raster::Rgb{200, 30, 30};
  style.breaks = {typeset::Breaking::Phrase, typeset::Kinsoku::Strong};
  style.cells = {3, true};
  // Stops the test if the text does not fit or can't be drawn, as an expected page without
  // lettering would prove nothing.
  ASSERT_TRUE(typeset::draw_text_in_box(expected, {40, 30, 120, 140}, rec["text"].get<std::string>(), style));
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({rec}, &failures), expected);
  EXPECT_TRUE(failures.empty());
  // And the options matter: without them the page differs.
  for (const char* key : {"breaking", "tcy_digits", "tcy_marks"}) rec.erase(key);
  EXPECT_NE(replayed({rec}), expected);
}

TEST(LetteringOptions, ReplayDrawsWithTheLookOptions) {
  // The text gives each option something to act on: brackets and commas for the glyph forms and
  // the punctuation, 💢 for the fallback face, and enough characters for both pitches to show.
  Json rec = {{"kind", "text"},         {"mode", "rect"},          {"box", {40, 30, 120, 140}},
              {"erase", {255, 255, 255}}, {"mask_png", nullptr},    {"text", "「待って」って、言ったのに。💢"},
              {"outline_width", 2},     {"outline_color", {0, 90, 200}}, {"row_pitch", 1.1},
              {"col_pitch", 1.4},       {"fallback_font_path", kSymbola}, {"glyph_forms", "font"},
              {"punct", "compact"}};
  raster::RgbImage expected = page();
  for (int y = 30; y < 170; ++y)
    for (int x = 40; x < 160; ++x) std::memset(expected.at(x, y), 255, 3);
  typeset::TextStyle style = typeset::font_style(kIpaexGothic);
  style.emph_color = raster::Rgb{200, 30, 30};
  style.outline_width = 2;
  style.outline_color = {0, 90, 200};
  style.row_pitch = 1.1;
  style.col_pitch = 1.4;
  style.fallback_font_path = kSymbola;
  style.glyph_forms = typeset::GlyphForms::Font;
  style.breaks.punct = typeset::Punct::Compact;
  ASSERT_TRUE(typeset::draw_text_in_box(expected, {40, 30, 120, 140}, rec["text"].get<std::string>(), style));
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({rec}, &failures), expected);
  EXPECT_TRUE(failures.empty());
  // Each of them matters.
  for (const char* key : {"outline_width", "outline_color", "row_pitch", "col_pitch", "fallback_font_path",
                          "glyph_forms", "punct"}) {
    // Options are removed one at a time from a full copy, so each has to change the page by
    // itself. Removing them together could hide one that replay ignores.
    Json without = rec;
    without.erase(key);
    EXPECT_NE(replayed({without}), expected) << key;
  }
}

TEST(LetteringOptions, ControlTextsRoundTripAndStayInTheOfferedRange) {
  for (const velmora::LetteringField& f : velmora::lettering_options()) {
    // Every option goes from value to control text and back unchanged, and its default passes the
    // same check that records go through. A new option added to the list is covered without
    // touching this loop.
    const Json d = velmora::option_default(f);
    EXPECT_EQ(velmora::option_from_control(f, velmora::option_control_text(f, d)), d) << f.key;
    EXPECT_NO_THROW(velmora::check_option(f, d)) << f.key;
    // An unusable value shows as the default.
    EXPECT_EQ(velmora::option_control_text(f, Json::array({"nonsense"})), velmora::option_control_text(f, d)) << f.key;
  }
  // Taken by position, so the key is asserted first: a reordered list stops the test here instead
  // of checking the wrong option.
  const velmora::LetteringField& digits = velmora::lettering_options()[2];
  ASSERT_STREQ(digits.key, "tcy_digits");
  // The control keeps digits between 2 and 4 and moves a number outside to the nearest end, so "9"
  // gives 4 and "0" gives 2. Text that is no number gives the default, which is also 2.
  EXPECT_EQ(velmora::option_from_control(digits, "9"), 4);
  EXPECT_EQ(velmora::option_from_control(digits, "0"), 2);
  EXPECT_EQ(velmora::option_from_control(digits, "3"), 3);
  EXPECT_EQ(velmora::option_from_control(digits, "x"), 2);
  // Options with named values use the position of the value as their control text: "phrase" is the
  // second breaking mode, so "1", and "1" for kinsoku leads back to "strong".
  EXPECT_EQ(velmora::option_control_text(velmora::lettering_options()[0], "phrase"), "1");
  EXPECT_EQ(velmora::option_from_control(velmora::lettering_options()[1], "1"), "strong");

  // Looks an option up by key, so the checks below don't depend on the order of the list. A
  // misspelt key throws and fails the test, as there is no reference to return.
  auto field = [](const char* key) -> const velmora::LetteringField& {
    for (const velmora::LetteringField& f : velmora::lettering_options())
      if (std::string(f.key) == key) return f;
    throw std::logic_error(key);
  };
  const velmora::LetteringField& row = field("row_pitch");
  EXPECT_EQ(velmora::option_control_text(row, 1.15), "1.15");
  EXPECT_EQ(velmora::option_from_control(row, "1.15"), 1.15);
  EXPECT_EQ(velmora::option_from_control(row, " 1.3 "), 1.3);
  EXPECT_EQ(velmora::option_from_control(row, "9"), 3.0);   // a record's range, not the spin box's
  EXPECT_EQ(velmora::option_from_control(row, "0.1"), 0.5);
  // Spaces around a number are dropped, but anything left over after it makes the whole text
  // unusable: this gives the default 1.0, not 1.2.
  EXPECT_EQ(velmora::option_from_control(row, "1.2x"), 1.0);
  const velmora::LetteringField& colour = field("outline_color");
  EXPECT_EQ(velmora::option_control_text(colour, Json({0, 128, 255})), "#0080ff");
  // Capital hex digits are read as well, though the text is written in lower case. The # is
  // required and every digit must be valid, otherwise the colour becomes the default white.
  EXPECT_EQ(velmora::option_from_control(colour, "#0080FF"), Json({0, 128, 255}));
  EXPECT_EQ(velmora::option_from_control(colour, "0080ff"), Json({255, 255, 255}));
  EXPECT_EQ(velmora::option_from_control(colour, "#0080fg"), Json({255, 255, 255}));
  EXPECT_EQ(velmora::option_from_control(field("outline_width"), "50"), 50);  // recalled from a record
}

TEST(LetteringOptions, NewFieldsReadBackAndANullFallbackMeansNone) {
  const Json base = {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
                     {"mask_png", nullptr}, {"text", "あいう"}};
  // Of the options tested for null, the fallback path is the one that accepts it. Null and an
  // empty path both draw as if the field were absent and report nothing.
  Json with_null = base, with_empty = base;
  with_null["fallback_font_path"] = nullptr;
  with_empty["fallback_font_path"] = "";
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({with_null}, &failures), replayed({base}));
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(replayed({with_empty}, &failures), replayed({base}));
  EXPECT_TRUE(failures.empty());

  Json every = base;
  // The pitches sit on both ends of their range, and 3 is written as a whole number to show that
  // it reads as 3.0. An index of 0 is accepted although the writer leaves it out.
  every.update({{"outline_width", 2}, {"outline_color", {10, 20, 30}}, {"row_pitch", 0.5}, {"col_pitch", 3},
                {"fallback_font_path", kSymbola}, {"fallback_font_index", 0}});
  // The basic lettering is read first and the options are then filled into the same value, so the
  // order of these two calls matters. The checks go through the style, which is what the drawing
  // code receives.
  velmora::Lettering l = velmora::record_lettering(every, replay_page::defaults());
  velmora::read_lettering_options(every, l);
  const typeset::TextStyle s = l.style();
  EXPECT_EQ(s.outline_width, 2);
  EXPECT_EQ(s.outline_color, (raster::Rgb{10, 20, 30}));
  EXPECT_EQ(s.row_pitch, 0.5);
  EXPECT_EQ(s.col_pitch, 3.0);
  EXPECT_EQ(s.fallback_font_path, kSymbola);
  EXPECT_EQ(s.fallback_font_index, 0);
}

TEST(LetteringOptions, AFallbackThatCannotBeLoadedWarnsAndKeepsTheLettering) {
  const Json text = {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
                     {"mask_png", nullptr}, {"text", "あいう💢"}};
  Json missing = text, wrong_face = text;
  missing["fallback_font_path"] = "/nowhere/missing-font.ttf";
  wrong_face["fallback_font_path"] = kSymbola;
  // The file itself can be loaded, but not this face in it, which must be treated like a missing
  // file.
  wrong_face["fallback_font_index"] = 5;
  const Json bubble = {{"kind", "bubble"}, {"box", {30, 20, 160, 120}}, {"seed", 7}, {"text", "あいう"},
                       {"shape", "oval"}, {"fallback_font_path", "/nowhere/missing-font.ttf"}};
  Json bubble_plain = bubble;
  bubble_plain.erase("fallback_font_path");
  struct Case {
    // `without` is the same record with no fallback, giving the page the record must still
    // produce.
    Json rec, without;
    const char* file;
  };
  for (const Case& c : {Case{missing, text, "/nowhere/missing-font.ttf"}, Case{wrong_face, text, kSymbola},
                        Case{bubble, bubble_plain, "/nowhere/missing-font.ttf"}}) {
    std::vector<velmora::ReplayFailure> failures;
    // Drawn exactly as without a fallback, with one warning naming the record and the file.
    EXPECT_EQ(replayed({text, c.rec}, &failures), replayed({text, c.without})) << c.rec.dump();
    ASSERT_EQ(failures.size(), 1u);
    // This flag tells a warning from a failed record: the lettering is on the page, drawn with the
    // main face alone.
    EXPECT_TRUE(failures[0].drawn);
    const std::string line = velmora::replay_failure_line(failures[0]);
    // The plain record in front makes the tested one the second, so the number in the line has to
    // come from its position in the list.
    EXPECT_THAT(line, testing::StartsWith("⚠️ 2件目の編集: "));
    EXPECT_THAT(line, HasSubstr(c.file));
  }
  // A fallback that loads draws the character the main face lacks.
  Json with = text;
  with["fallback_font_path"] = kSymbola;
  std::vector<velmora::ReplayFailure> failures;
  // Guards the comparisons above: if a fallback never changed anything, they would hold without
  // proving that a bad one was skipped.
  EXPECT_NE(replayed({with}, &failures), replayed({text}));
  EXPECT_TRUE(failures.empty());
}

}  // namespace
