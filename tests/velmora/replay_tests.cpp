// Records replayed onto a base image: kinds, the defaults of absent fields,
// masks, skipping, and what a failing record leaves behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "replay_page.h"
#include "raster/base64.h"
#include "raster/codecs.h"

#include "bubble_shapes/bubble_text_box.h"
#include "bubble_shapes/build_bubble.h"
#include "support/test_support.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/erase.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/records.h"
#include "velmora/model/replay.h"

using testing_support::count_not;
using testing_support::kIpaexGothic;
using testing_support::kNotoSansCjk;
using velmora::Json;

namespace {

using replay_page::defaults;
using replay_page::list;
using replay_page::page;
using replay_page::replayed;

// The box is x, y, width, height, so it spans x 40 to 159 and y 30 to 169. lettered_directly
// repeats these numbers as literals, and so do the expected erased areas below; change them
// together. With no "auto", "size" or "font_path" key the record leans on the replay's defaults,
// and the null mask makes the box itself the erased area.
Json text_record(const std::string& text) {
  return {{"kind", "text"}, {"mode", "rect"}, {"box", {40, 30, 120, 140}}, {"erase", {255, 255, 255}},
          {"mask_png", nullptr}, {"text", text}};
}

// The box, tail, seed and shape are repeated as literals in
// ABubbleIsBuiltAndLetteredInItsAdjustedTextBox, which builds the same balloon straight from the
// engine. A change here has to be made there too, or the two images stop matching.
Json bubble_record() {
  return {{"kind", "bubble"}, {"box", {30, 20, 160, 120}}, {"tail", {200, 190}}, {"seed", 7},
          {"text", "あいう"},  {"shape", "oval"}};
}

// The page with `text` lettered by the engine directly, the way a record of
// these fields should come out.
raster::RgbImage lettered_directly(raster::RgbImage img, const std::string& text, std::optional<double> size) {
  // Erasing comes first because the letters are drawn onto the cleared box; the other order would
  // wipe them. The null mask selects the box as the area to clear.
  img = typeset::erase_area(img, nullptr, raster::BoxI{40, 30, 120, 140}, {255, 255, 255});
  typeset::draw_text_in_box(img, {40, 30, 120, 140}, text,
                            [&] {
                              typeset::TextStyle s = typeset::font_style(kIpaexGothic);
                              // An absent size leaves the engine to fit the text to the box. A
                              // given size is forced and may overflow the box, so `size` alone
                              // switches between the two ways a record can be lettered.
                              s.force_size = size;
                              s.allow_overflow = size.has_value();
                              s.emph_color = raster::Rgb{200, 30, 30};
                              return s;
                            }());
  return img;
}

TEST(RecordKind, ComesFromKindElseFromAShapeField) {
  struct Case {
    Json rec;
    velmora::RecordKind kind;
  };
  // The cases fix an order of precedence: a known kind wins even beside a shape, an unknown or
  // absent kind falls back to whether a shape key exists, and a record with neither is text. The
  // kind "sticker" therefore gives Bubble with a shape of 3 and Text without one.
  const Case cases[] = {
      {{{"kind", "text"}, {"shape", "oval"}}, velmora::RecordKind::Text},
      {{{"kind", "wipe"}}, velmora::RecordKind::Wipe},
      {{{"kind", "bubble"}}, velmora::RecordKind::Bubble},
      {{{"shape", "oval"}}, velmora::RecordKind::Bubble},
      {{{"shape", nullptr}}, velmora::RecordKind::Bubble},  // any value of shape
      {{{"kind", "sticker"}, {"shape", 3}}, velmora::RecordKind::Bubble},
      {{{"kind", "sticker"}}, velmora::RecordKind::Text},
      {{{"box", {1, 2, 3, 4}}}, velmora::RecordKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(velmora::record_kind(c.rec), c.kind) << c.rec.dump();
}

TEST(Replay, NoRecordsGiveTheBaseAndAKindlessRecordReplaysByItsFields) {
  // An empty list must hand back the base pixel for pixel, which also shows that replaying adds
  // nothing of its own.
  EXPECT_EQ(replayed({}), page());

  // Only the kind key is dropped, so equal pixels mean the record was recognised by its shape
  // field and then painted by the same path as the named kind.
  Json kindless_bubble = bubble_record();
  kindless_bubble.erase("kind");
  EXPECT_EQ(replayed(list({kindless_bubble})), replayed(list({bubble_record()})));
  Json kindless_text = text_record("テスト");
  kindless_text.erase("kind");
  EXPECT_EQ(replayed(list({kindless_text})), replayed(list({text_record("テスト")})));
}

TEST(Replay, ForcedSizeDefaultsToTwentyAndAutoPicksTheLargestThatFits) {
  const raster::RgbImage at20 = lettered_directly(page(), "こんにちは", 20);
  Json absent = text_record("こんにちは");
  absent["auto"] = false;
  // Both copies are taken after "auto" is set to false, so the three records differ in nothing but
  // size: no key, null and 0. Each must come out as size 20.
  Json null_size = absent, zero = absent;
  null_size["size"] = nullptr;
  zero["size"] = 0;
  for (const Json& rec : {absent, null_size, zero}) EXPECT_EQ(replayed(list({rec})), at20) << rec.dump();
  EXPECT_NE(at20, lettered_directly(page(), "こんにちは", std::nullopt));  // the case tells them apart

  Json automatic = text_record("こんにちは");
  automatic["size"] = 12;  // ignored while auto
  EXPECT_EQ(replayed(list({automatic})), lettered_directly(page(), "こんにちは", std::nullopt));
}

TEST(Replay, TextIsLetteredUntrimmedAndBlankTextOnlyErases) {
  // A leading line break is an empty first (rightmost) column.
  EXPECT_EQ(replayed(list({text_record("\nあい")})), lettered_directly(page(), "\nあい", std::nullopt));
  // Guards the comparison above: if the leading break made no difference to the pixels, trimming
  // the text would go unnoticed.
  EXPECT_NE(replayed(list({text_record("\nあい")})), replayed(list({text_record("あい")})));

  // The expected image for blank text: the box cleared to white and no letters. The blanks tried
  // against it are an empty string, ASCII spaces, and an ideographic space followed by a line
  // break.
  const raster::RgbImage erased = typeset::erase_area(page(), nullptr, raster::BoxI{40, 30, 120, 140}, {255, 255, 255});
  for (const char* blank : {"", "   ", "\u3000\n"}) EXPECT_EQ(replayed(list({text_record(blank)})), erased) << blank;
  // Blank text loads no font: a missing one is no failure then.
  Json no_font = text_record("  ");
  // This path does not exist, so the record would fail if replay tried to load the font before
  // finding the text blank.
  no_font["font_path"] = "/nowhere/gone.ttf";
  std::vector<velmora::ReplayFailure> failures;
  EXPECT_EQ(replayed(list({no_font}), std::nullopt, &failures), erased);
  EXPECT_TRUE(failures.empty());
}

TEST(Replay, EmptyFontPathAndMissingEmphasisFollowTheEditor) {
  Json rec = text_record("*強調*です");
  velmora::ReplayDefaults noto = defaults();
  noto.font_path = kNotoSansCjk;
  noto.emph_color = {0, 90, 200};
  // Copied before any font or emphasis colour is set on `rec`, so the two records differ in just
  // those fields. The explicit one is replayed without the special defaults; a match shows that
  // its own fields carry the same values.
  Json explicit_rec = rec;
  explicit_rec["font_path"] = kNotoSansCjk;
  explicit_rec["emph_color"] = {0, 90, 200};
  EXPECT_EQ(replayed(list({rec}), std::nullopt, nullptr, noto), replayed(list({explicit_rec})));
  // An empty path must act like an absent one and take the default font, rather than being opened
  // as a file name.
  rec["font_path"] = "";
  EXPECT_EQ(replayed(list({rec}), std::nullopt, nullptr, noto), replayed(list({explicit_rec})));
}

TEST(Replay, BubbleDefaultsMatchTheirExplicitValues) {
  struct Case {
    const char* name;
    Json implicit, explicit_;
  };
  Json base = bubble_record();
  // Each call copies `base` and then overwrites or adds the given fields, so one case cannot leak
  // into the next.
  auto with = [&](std::initializer_list<std::pair<const char*, Json>> fields) {
    Json r = base;
    for (const auto& [k, v] : fields) r[k] = v;
    return r;
  };
  // Each pair must paint identical pixels: the left record leaves a value to the defaults or gives
  // it in a looser form, the right one spells it out. In the last pair 5.9 must become 5; rounding
  // would give 6 and a thicker line.
  const Case cases[] = {
      {"text_scale_y follows text_scale", with({{"text_scale", 1.4}}), with({{"text_scale", 1.4}, {"text_scale_y", 1.4}})},
      {"lobes 0 is automatic", with({{"shape", "thought"}, {"lobes", 0}}), with({{"shape", "thought"}})},
      {"spikes null is automatic", with({{"shape", "shout"}, {"spikes", nullptr}}), with({{"shape", "shout"}})},
      {"engine adjusters", base,
       with({{"line_width", 3}, {"tail_width", 26}, {"corner_ratio", 0.28}, {"lobe_size", 0.105}, {"spike_depth", 0.7},
             {"oval_power", 2.6}, {"fill", {255, 255, 255}}, {"line", {20, 20, 20}}, {"tail_style", ""}})},
      {"a fractional width is cut", with({{"line_width", 5.9}}), with({{"line_width", 5}})},
  };
  for (const Case& c : cases) EXPECT_EQ(replayed(list({c.implicit})), replayed(list({c.explicit_}))) << c.name;
  // And the defaults are not simply ignored.
  EXPECT_NE(replayed(list({with({{"text_scale", 1.4}, {"text_scale_y", 0.6}})})),
            replayed(list({with({{"text_scale", 1.4}})})));
}

TEST(Replay, ABubbleIsBuiltAndLetteredInItsAdjustedTextBox) {
  Json rec = bubble_record();
  rec["text_scale"] = 0.8;
  rec["text_dx"] = 6.9;  // shifts are whole pixels
  rec["fill"] = {250, 250, 250};
  raster::RgbImage expected = page();
  shapes::BubbleOptions opt;
  // The balloon is built for the page's own size so that it lines up with the page when pasted.
  opt.canvas_size = shapes::SizeI{expected.width(), expected.height()};
  opt.body.seed = 7;
  shapes::BuiltBubble built = shapes::build_bubble({30, 20, 160, 120}, "oval", raster::PointD{200, 190}, opt);
  // The fill comes from the record, while the line colour is the default, since the record names
  // none. Pasting has to precede the lettering, or the fill would cover the text.
  shapes::paste_bubble(expected, built, {250, 250, 250}, {20, 20, 20});
  // The record sets text_scale 0.8 and text_dx 6.9, so the expected arguments are 0.8, a shift of
  // 6 across and 0 down, and 0.8 again because the vertical scale follows the horizontal one when
  // absent.
  raster::BoxI tb = shapes::adjust_text_box(shapes::text_box(built), 0.8, 6, 0, 0.8);
  typeset::draw_text_in_box(expected, {double(tb.x), double(tb.y), double(tb.w), double(tb.h)}, "あいう",
                            [] {
                              typeset::TextStyle s = typeset::font_style(kIpaexGothic);
                              s.emph_color = raster::Rgb{200, 30, 30};
                              return s;
                            }());
  EXPECT_EQ(replayed(list({rec})), expected);
  // Checks the box on its own as well, so a wrong text box shows up as numbers and not just as
  // differing pixels.
  EXPECT_EQ(velmora::text_box_of(built, rec), tb);
}

TEST(Replay, ASeedBeyondThirtyTwoBitsReachesTheEngineWhole) {
  // The seed is 1000 times 2^32 plus 123, so cutting it to 32 bits would leave 123 and draw a
  // different balloon without any error.
  Json rec = {{"seed", 4294967296123LL}, {"shape", "thought"}};
  EXPECT_EQ(velmora::bubble_engine_args(rec).body.seed, 4294967296123LL);
  // This is 2^64 - 1, the largest unsigned 64-bit value. All its bits are set, which read as a
  // signed 64-bit number is -1.
  Json big = {{"seed", 18446744073709551615ULL}};
  EXPECT_EQ(velmora::bubble_engine_args(big).body.seed, -1);  // kept bit for bit
}

TEST(Replay, ARemovedFontFailsItsRecordByNumberAndTheOthersStillApply) {
  Json gone_text = text_record("消えたフォント");
  gone_text["font_path"] = "/nowhere/gone.ttf";
  Json gone_bubble = bubble_record();
  gone_bubble["font_path"] = "/nowhere/gone.ttf";
  // The wipe covers x and y 0 to 19, clear of the boxes of both failing records, so it cannot hide
  // anything they leave on the page.
  Json wipe = {{"kind", "wipe"}, {"box", {0, 0, 20, 20}}, {"erase", {1, 2, 3}}};

  std::vector<velmora::ReplayFailure> failures;
  raster::RgbImage out = replayed(list({gone_text, gone_bubble, wipe}), std::nullopt, &failures);
  ASSERT_EQ(failures.size(), 2u);
  // Indices count from 0 and the message counts from 1: index 0 is reported as 1件目.
  EXPECT_EQ(failures[0].index, 0);
  EXPECT_EQ(failures[1].index, 1);
  EXPECT_THAT(velmora::replay_failure_line(failures[0]),
              testing::StartsWith("⚠️ 1件目の編集を再現できませんでした: "));
  EXPECT_THAT(failures[0].error, testing::HasSubstr("/nowhere/gone.ttf"));

  // The text record left nothing (its area not erased either); the bubble
  // stays without its lettering; the wipe after them applied.
  Json bare_bubble = bubble_record();
  bare_bubble["text"] = "";
  // The expected page holds an unlettered balloon and the wipe, with no trace of the text record.
  // A bubble whose font is missing thus keeps its balloon, while a text record in the same state
  // changes nothing.
  EXPECT_EQ(out, replayed(list({bare_bubble, wipe})));
}

TEST(Replay, BadFieldsFailTheirRecordWhole) {
  // Each record breaks on one field, and the page must stay as it was. The bubble with size "big"
  // sets auto to false because a size is ignored while auto. Unlike a missing font, a bad field
  // must be found before the balloon is painted, or it would remain on the page.
  const Json bad[] = {
      {{"kind", "text"}, {"text", "あ"}},                                   // no box
      {{"kind", "text"}, {"box", {1, 2, 3}}},                               // three numbers
      {{"kind", "text"}, {"box", {1, 2, 3, 4}}, {"erase", "white"}},        // colour as text
      {{"kind", "text"}, {"box", {1, 2, 30, 40}}, {"text", 5}},             // text as a number
      {{"kind", "bubble"}, {"box", {10, 10, 80, 60}}, {"shape", "heart"}},  // unknown shape
      {{"kind", "bubble"}, {"box", {10, 10, 80, 60}}, {"size", "big"}, {"auto", false}},
      {{"kind", "wipe"}, {"box", {"a", 0, 1, 1}}},
  };
  for (const Json& rec : bad) {
    std::vector<velmora::ReplayFailure> failures;
    EXPECT_EQ(replayed(list({rec}), std::nullopt, &failures), page()) << rec.dump();
    ASSERT_EQ(failures.size(), 1u) << rec.dump();
    EXPECT_FALSE(failures[0].error.empty());
  }
}

TEST(Replay, SkippingTheLastEqualsTheListWithoutIt) {
  auto all = list({text_record("いち"), bubble_record(), text_record("さん")});
  auto without_last = list({text_record("いち"), bubble_record()});
  // The skip argument is an index from 0: 2 leaves out さん and 1 leaves out the bubble. The records
  // after a skipped one must still be applied, which the second check covers.
  EXPECT_EQ(replayed(all, 2), replayed(without_last));
  auto without_middle = list({text_record("いち"), text_record("さん")});
  EXPECT_EQ(replayed(all, 1), replayed(without_middle));
}

TEST(MaskCodec, RoundTripsExactlyAndChecksTheSize) {
  std::mt19937 rng(11);
  raster::Mask m = testing_support::random_mask(rng, 97, 61, 0.3);
  std::optional<std::string> text = velmora::encode_mask(m);
  ASSERT_TRUE(text);
  // The text may hold base64 characters alone, so a line break or a prefix in the encoding would
  // fail here.
  EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(velmora::decode_mask(*text, velmora::MaskSize{97, 61}), m);
  // Without an expected size any dimensions are accepted. With one, a difference of a single row,
  // 61 against 60, is enough to refuse the mask.
  EXPECT_EQ(velmora::decode_mask(*text, std::nullopt), m);
  EXPECT_FALSE(velmora::decode_mask(*text, velmora::MaskSize{97, 60}));
  // Input that cannot be decoded gives an empty result instead of an exception: an empty string,
  // valid base64 that holds no image, and characters outside base64.
  EXPECT_FALSE(velmora::decode_mask("", std::nullopt));
  EXPECT_FALSE(velmora::decode_mask("bm90IGFuIGltYWdl", std::nullopt));  // "not an image"
  EXPECT_FALSE(velmora::decode_mask("%%%", std::nullopt));
}

TEST(MaskCodec, GreyAboveHalfIsSetInAnyImageWritten) {
  // A colour PNG written by another tool: luma over 127 counts.
  raster::RgbImage img(3, 1);
  // Three RGB pixels: grey 128 is just over the limit, grey 127 just on it, and pure red has a
  // luma of about 76 (0.299 × 255). Only the first may be set, although red has the strongest
  // single channel.
  const uint8_t px[] = {128, 128, 128, 127, 127, 127, 255, 0, 0};
  std::memcpy(img.data(), px, sizeof px);
  std::string text = raster::base64_encode(raster::encode_png(img));
  raster::Mask expected(3, 1);
  expected.set(0, 0, true);
  EXPECT_EQ(velmora::decode_mask(text, std::nullopt), expected);
}

TEST(Replay, AMaskErasesExactlyItsPixelsAndABadOneFallsBackToTheBox) {
  std::mt19937 rng(3);
  raster::Mask m = testing_support::random_mask(rng, 240, 200, 0.2);
  // The box is a 10 by 10 patch while the mask scatters over the whole 240 by 200 page, so erasing
  // the box instead of the mask gives a visibly different image. Empty text keeps lettering out of
  // the comparison.
  Json rec = {{"kind", "text"}, {"mode", "detect"}, {"box", {50, 50, 10, 10}}, {"erase", {255, 0, 0}},
              {"mask_png", *velmora::encode_mask(m)}, {"text", ""}};
  EXPECT_EQ(replayed(list({rec})), typeset::erase_area(page(), &m, std::nullopt, {255, 0, 0}));

  // This mask has no pixel set. Were it accepted or scaled up, nothing would be erased, so a
  // cleared box proves that it was refused.
  raster::Mask small(120, 100);
  rec["mask_png"] = *velmora::encode_mask(small);  // not the page's size: the box is erased
  EXPECT_EQ(replayed(list({rec})), typeset::erase_area(page(), nullptr, raster::BoxI{50, 50, 10, 10}, {255, 0, 0}));
}

}  // namespace
