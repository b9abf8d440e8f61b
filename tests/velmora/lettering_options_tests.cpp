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

raster::RgbImage replayed(std::initializer_list<Json> records, std::vector<velmora::ReplayFailure>* failures = nullptr) {
  return replay_page::replayed(replay_page::list(records), std::nullopt, failures);
}

velmora::Lettering every_option() {
  velmora::Lettering l;
  l.text = "あと100回!?";
  l.font_path = kIpaexGothic;
  l.breaks = {typeset::Breaking::Phrase, typeset::Kinsoku::Strong};
  l.cells = {3, true};
  return l;
}

TEST(LetteringOptions, WrittenAfterEveryOtherFieldOnlyWhenNotAtTheirDefault) {
  const Json text = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, every_option());
  EXPECT_EQ(velmora::record_file_text("P001.png", {velmora::make_record(text)}),
            "{\n \"schema\": \"tobirako.studio/2\",\n \"base_image\": \"P001.png\",\n \"edits\": [\n  {\n"
            "   \"kind\": \"text\",\n   \"mode\": \"rect\",\n   \"box\": [\n    1,\n    2,\n    30,\n    40\n   ],\n"
            "   \"erase\": [\n    255,\n    255,\n    255\n   ],\n   \"mask_png\": null,\n"
            "   \"text\": \"あと100回!?\",\n   \"auto\": true,\n   \"size\": 20,\n"
            "   \"color\": [\n    20,\n    20,\n    20\n   ],\n   \"emph_color\": [\n    200,\n    30,\n    30\n   ],\n"
            "   \"bold\": false,\n   \"font_path\": \"" + std::string(kIpaexGothic) + "\",\n   \"font_index\": 0,\n"
            "   \"breaking\": \"phrase\",\n   \"kinsoku\": \"strong\",\n   \"tcy_digits\": 3,\n"
            "   \"tcy_marks\": true\n  }\n ]\n}");

  // In a bubble record they follow the shape parameters and the text layout.
  const Json bubble = velmora::make_bubble_record({10, 10, 80, 60}, std::nullopt, 7, {255, 255, 255}, {20, 20, 20},
                                                  every_option(), {{"shape", "oval"}}, {{"text_dy", 3}});
  std::vector<std::string> keys;
  for (auto it = bubble.begin(); it != bubble.end(); ++it) keys.push_back(it.key());
  ASSERT_GE(keys.size(), 6u);
  EXPECT_THAT(std::vector<std::string>(keys.end() - 6, keys.end()),
              testing::ElementsAre("shape", "text_dy", "breaking", "kinsoku", "tcy_digits", "tcy_marks"));

  // One option away from its default writes that one alone.
  velmora::Lettering one;
  one.cells.tcy_digits = 4;
  const Json r = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, one);
  EXPECT_FALSE(r.contains("breaking") || r.contains("kinsoku") || r.contains("tcy_marks"));
  EXPECT_EQ(r.at("tcy_digits"), 4);
}

TEST(LetteringOptions, TheSchemaNamesFilesThatUseThem) {
  const Json plain = velmora::make_text_record("rect", {1, 2, 30, 40}, {255, 255, 255}, std::nullopt, {});
  Json with = plain;
  EXPECT_STREQ(velmora::record_schema({velmora::make_record(plain)}), "tobirako.studio/1");
  EXPECT_STREQ(velmora::record_schema({}), "tobirako.studio/1");
  for (const char* key : {"breaking", "kinsoku", "tcy_digits", "tcy_marks"}) {
    Json rec = plain;
    rec[key] = nullptr;  // even a value that fails is a field of the newer schema
    EXPECT_STREQ(velmora::record_schema({velmora::make_record(plain), velmora::make_record(rec)}),
                 "tobirako.studio/2")
        << key;
  }
  // Both schemas read back, the records unchanged.
  with["tcy_marks"] = true;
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
  const std::vector<Case> bad = {
      {"breaking", "poem"},   {"breaking", 1},        {"breaking", nullptr},  {"breaking", "Phrase"},
      {"kinsoku", "strict"},  {"kinsoku", true},      {"tcy_digits", 9},      {"tcy_digits", 1},
      {"tcy_digits", 3.5},    {"tcy_digits", "3"},    {"tcy_digits", nullptr}, {"tcy_digits", -2},
      {"tcy_marks", 1},       {"tcy_marks", "true"},  {"tcy_marks", nullptr},
  };
  const Json base = {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
                     {"mask_png", nullptr}, {"text", "あいう"}};
  for (const Case& c : bad) {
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
  bare["text"] = "";
  // The bubble is still drawn; only its lettering fails.
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({bad}, &failures), replayed({bare}));
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_THAT(failures[0].error, HasSubstr("「breaking」"));
  // Without text nothing is read, so nothing fails.
  Json empty = bad;
  empty["text"] = "";
  Json blank_text = {{"kind", "text"}, {"box", {1, 1, 20, 20}}, {"text", "　"}, {"tcy_digits", "many"}};
  EXPECT_EQ(replayed({empty, blank_text}, &failures), replayed({bare, blank_text}));
  EXPECT_TRUE(failures.empty());
}

TEST(LetteringOptions, ReplayDrawsWithThem) {
  Json rec = {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
              {"mask_png", nullptr}, {"text", "明日は遅刻するから先に行ってて100!?"},
              {"breaking", "phrase"}, {"kinsoku", "strong"}, {"tcy_digits", 3}, {"tcy_marks", true}};
  raster::RgbImage expected = page();
  for (int y = 30; y < 170; ++y)
    for (int x = 40; x < 160; ++x) std::memset(expected.at(x, y), 255, 3);
  typeset::TextStyle style = typeset::font_style(kIpaexGothic);
  style.emph_color = raster::Rgb{200, 30, 30};
  style.breaks = {typeset::Breaking::Phrase, typeset::Kinsoku::Strong};
  style.cells = {3, true};
  ASSERT_TRUE(typeset::draw_text_in_box(expected, {40, 30, 120, 140}, rec["text"].get<std::string>(), style));
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed({rec}, &failures), expected);
  EXPECT_TRUE(failures.empty());
  // And the options matter: without them the page differs.
  for (const char* key : {"breaking", "tcy_digits", "tcy_marks"}) rec.erase(key);
  EXPECT_NE(replayed({rec}), expected);
}

TEST(LetteringOptions, ControlTextsRoundTripAndStayInTheOfferedRange) {
  for (const velmora::LetteringField& f : velmora::lettering_options()) {
    const Json d = velmora::option_default(f);
    EXPECT_EQ(velmora::option_from_control(f, velmora::option_control_text(f, d)), d) << f.key;
    EXPECT_NO_THROW(velmora::check_option(f, d)) << f.key;
    // An unusable value shows as the default.
    EXPECT_EQ(velmora::option_control_text(f, Json("nonsense")), velmora::option_control_text(f, d)) << f.key;
  }
  const velmora::LetteringField& digits = velmora::lettering_options()[2];
  ASSERT_STREQ(digits.key, "tcy_digits");
  EXPECT_EQ(velmora::option_from_control(digits, "9"), 4);
  EXPECT_EQ(velmora::option_from_control(digits, "0"), 2);
  EXPECT_EQ(velmora::option_from_control(digits, "3"), 3);
  EXPECT_EQ(velmora::option_from_control(digits, "x"), 2);
  EXPECT_EQ(velmora::option_control_text(velmora::lettering_options()[0], "phrase"), "1");
  EXPECT_EQ(velmora::option_from_control(velmora::lettering_options()[1], "1"), "strong");
}

}  // namespace
