#include "typeset_bubbles/phrase_boundaries.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "raster/utf8.h"
#include "support/test_support.h"

namespace {

using typeset::_phrase_boundaries;
using typeset::phrase_boundaries;
using Boundaries = std::vector<size_t>;

// tests/data/budoux/boundaries.json is the BudouX package's own parser run over
// corpus.txt (scripts/update-budoux), its boundaries turned into code-point indices.
TEST(PhraseBoundaries, MatchesThePackagesParserOnTheCorpus) {
  const auto fixture = nlohmann::json::parse(
      testing_support::read_text(std::string(VELMORA_TEST_DATA_DIR) + "/budoux/boundaries.json"));
  ASSERT_TRUE(fixture.is_array());
  ASSERT_FALSE(fixture.empty());
  for (const auto& entry : fixture) {
    const std::string text = entry.at("text").get<std::string>();
    SCOPED_TRACE(text);
    EXPECT_EQ(phrase_boundaries(raster::utf8_decode(text)), entry.at("boundaries").get<Boundaries>());
  }
}

TEST(PhraseBoundaries, ShortTextHasNone) {
  EXPECT_EQ(phrase_boundaries(U""), Boundaries{});
  EXPECT_EQ(phrase_boundaries(U"あ"), Boundaries{});
  EXPECT_EQ(phrase_boundaries(U"💢"), Boundaries{});
}

// Random runs of kana, kanji, marks, Latin, digits and astral characters.
TEST(PhraseBoundaries, StrictlyIncreasingInsideTheText) {
  const std::u32string alphabet = U"のはをにがでとも、。！？!?…―「」ー日本語今天気私僕ゃっぁアイスカフェabcXY0129 💢𠮷👍";
  std::mt19937 rng(20260101);
  for (int round = 0; round < 500; ++round) {
    std::u32string text(std::uniform_int_distribution<size_t>(0, 60)(rng), U' ');
    for (char32_t& c : text) c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    const Boundaries b = phrase_boundaries(text);
    SCOPED_TRACE(raster::utf8_encode(text));
    for (size_t k = 0; k < b.size(); ++k) {
      EXPECT_GT(b[k], 0u);
      EXPECT_LT(b[k], text.size());
      if (k > 0) {
        EXPECT_GT(b[k], b[k - 1]);
      }
    }
  }
}

// Code points that are no Unicode scalar value match nothing, like a character the
// model does not know (U+E000), and never alias one it does.
TEST(PhraseBoundaries, NonScalarCodePointsMatchNothing) {
  const std::u32string known = U"今日は\uE000天気です。明日も\uE000晴れるかな";
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::u32string text = known;
    for (char32_t& c : text)
      if (c == 0xE000) c = bad;
    EXPECT_EQ(phrase_boundaries(text), phrase_boundaries(known)) << std::hex << static_cast<uint32_t>(bad);
  }
}

// Small models pin down each window and the threshold; the first cases are the
// package's own parser tests (its offsets there are UTF-16, here code points).
TEST(PhraseBoundaries, SmallModels) {
  struct Case {
    const char* model;
    std::u32string text;
    Boundaries want;
  } cases[] = {
      {R"({"UW4": {"a": 10000}})", U"abcdeabcd", {5}},
      {R"({"UW4": {"b": 10000}})", U"abcdeabcd", {1, 6}},
      {R"({"UW4": {"a": -10000}})", U"𠮷野家", {1, 2}},
      {R"({"UW3": {"𠮷": 1000}, "BW2": {"𠮷野": 1000}})", U"𠮷野家", {1}},
      {R"({"BW2": {"𠮷家": 1000}})", U"𠮷野𠮷家", {3}},
      {R"({"UW3": {"𠮷": 1000}})", U"𠮷野𠮷家", {1, 3}},
      {R"({"UW2": {"あ": 1000}})", U"あ𠮷い", {2}},
      {R"({"UW5": {"い": 1000}})", U"あ𠮷い", {1}},
      {R"({})", U"abc", {}},
      // Every window, each placing one boundary before "d" (i = 3).
      {R"({"UW1": {"a": 1}})", U"abcdefg", {3}},
      {R"({"UW2": {"b": 1}})", U"abcdefg", {3}},
      {R"({"UW3": {"c": 1}})", U"abcdefg", {3}},
      {R"({"UW4": {"d": 1}})", U"abcdefg", {3}},
      {R"({"UW5": {"e": 1}})", U"abcdefg", {3}},
      {R"({"UW6": {"f": 1}})", U"abcdefg", {3}},
      {R"({"BW1": {"bc": 1}})", U"abcdefg", {3}},
      {R"({"BW2": {"cd": 1}})", U"abcdefg", {3}},
      {R"({"BW3": {"de": 1}})", U"abcdefg", {3}},
      {R"({"TW1": {"abc": 1}})", U"abcdefg", {3}},
      {R"({"TW2": {"bcd": 1}})", U"abcdefg", {3}},
      {R"({"TW3": {"cde": 1}})", U"abcdefg", {3}},
      {R"({"TW4": {"def": 1}})", U"abcdefg", {3}},
      // Windows reaching the last character.
      {R"({"UW6": {"g": 1}})", U"abcdefg", {4}},
      {R"({"TW4": {"efg": 1}})", U"abcdefg", {4}},
      {R"({"BW3": {"fg": 1}})", U"abcdefg", {5}},
      {R"({"UW5": {"g": 1}})", U"abcdefg", {5}},
      // The threshold: base score -total/2, a boundary only when strictly above it.
      {R"({"UW4": {"b": 1}})", U"abc", {1}},
      {R"({"UW4": {"b": 1}, "UW1": {"z": 1}})", U"abc", {}},
      {R"({"UW4": {"b": 2}, "UW1": {"z": 1}})", U"abc", {1}},
      {R"({"UW4": {"b": 1}, "UW1": {"z": 2}})", U"abc", {}},
      {R"({"UW4": {"b": 2}, "BW2": {"ab": 1}, "UW1": {"z": 3}})", U"abc", {}},
      // Groups the parser never looks up still count toward the base score.
      {R"({"UW4": {"b": 1000}, "XX": {"q": 1000}})", U"abc", {}},
      // A negative total: every gap with nothing against it is a boundary.
      {R"({"UW4": {"a": -1}})", U"babab", {2, 4}},
      // A non-scalar code point does not match U+FFFD (or anything else).
      {R"({"UW4": {"\ufffd": 1000}, "BW2": {"a\ufffd": 1000}})", U"a\xD800" U"b", {}},
      {R"({"UW4": {"\ufffd": 1000}})", U"a\uFFFDb", {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " on " + raster::utf8_encode(c.text));
    EXPECT_EQ(_phrase_boundaries(c.text, c.model), c.want);
  }
}

TEST(PhraseBoundaries, MalformedModelsThrow) {
  for (const char* model : {
           R"({"UW4": {"a": 1.5}})",
           R"({"UW4": {"a": 1.0}})",
           R"({"UW4": {"a": 1e3}})",
           R"({"UW4": {"a": "3"}})",
           R"({"UW4": {"a": null}})",
           R"({"UW4": 3})",
           R"([{"UW4": {"a": 1}}])",
           R"({"UW4": {"a": 1})",
           R"({"UW4": {"a": 9007199254740993}})",
           R"({"UW4": {"a": -9007199254740993}})",
           R"({"UW4": {"a": 18446744073709551615}})",
           R"({"UW4": {"a": 9007199254740992}, "UW5": {"a": 1}})",
       }) {
    SCOPED_TRACE(model);
    EXPECT_THROW(_phrase_boundaries(U"abc", model), std::runtime_error);
  }
  // The largest scores allowed still work.
  EXPECT_EQ(_phrase_boundaries(U"abc", R"({"UW4": {"b": 9007199254740992}})"), Boundaries{1});
  EXPECT_EQ(_phrase_boundaries(U"abc", R"({"UW4": {"b": -9007199254740992}})"), (Boundaries{2}));
}

}  // namespace
