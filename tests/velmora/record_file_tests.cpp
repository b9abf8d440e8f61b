// The record file: its exact bytes, reading it back unchanged, and the
// reader's answers for missing, broken and odd files.
#include "velmora/model/record_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>

#include "support/test_support.h"
#include "velmora/model/json_nesting.h"

using namespace velmora;
using nlohmann::ordered_json;
using testing_support::TempDir;
using testing_support::write_text;

namespace {

// Returns the file's text with no parsing, so a comparison against it also catches changes in
// spacing, key order or number form.
std::string fixture(const std::string& name) {
  return testing_support::read_text(std::string(VELMORA_TEST_DATA_DIR) + "/records/" + name);
}

// Reads the fixture's records; fails the test when it can't.
EditList fixture_records(const std::string& name, std::vector<std::string>* reports = nullptr) {
  // Reports land here and are dropped unless the caller passes its own vector.
  std::vector<std::string> ignored;
  auto& sink = reports ? *reports : ignored;
  auto list = load_edits_json(std::string(VELMORA_TEST_DATA_DIR) + "/records/" + name,
                              [&](const std::string& line) { sink.push_back(line); });
  // A non-fatal check, because the fatal ASSERT forms can't be used in a function that returns a
  // value. After a failure the caller goes on with an empty list, so a test that indexes into the
  // result must check its size first.
  EXPECT_TRUE(list.has_value()) << name;
  return list.value_or(EditList{});
}

std::string one_value_file(const ordered_json& v) {
  return record_file_text("", {make_record(ordered_json{{"v", v}})});
}

// The expected text is spelled out by hand instead of being built with the JSON library, so a
// change in the writer's layout can't slip into both sides. Indentation is one space per level,
// and no newline follows the last brace.
std::string expected_one_value_file(const std::string& v) {
  return "{\n \"schema\": \"tobirako.studio/1\",\n \"base_image\": \"\",\n \"edits\": [\n  {\n   \"v\": " + v +
         "\n  }\n ]\n}";
}

TEST(RecordFileText, WritesTheEditorsOwnRecordsByteForByte) {
  // ordered_json keeps keys in the order they are inserted, so the order of the fields here is
  // part of what is compared with the fixture.
  ordered_json text_rec = {
      {"kind", "text"}, {"mode", "rect"}, {"box", {120, 340, 96, 210}}, {"erase", {255, 255, 250}},
      {"mask_png", nullptr}, {"text", "こんにちは、*世界*！\n元気？"}, {"auto", true}, {"size", 20},
      {"color", {20, 20, 20}}, {"emph_color", {200, 30, 30}}, {"bold", false},
      {"font_path", "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf"}, {"font_index", 0}};
  // The seed is 1000 * 2^32 + 123, so a path through 32 bits would leave just 123. Whole numbers
  // and reals also differ in the bytes: lobes is written as 0, but text_scale as 1.0.
  ordered_json bubble_rec = {
      {"kind", "bubble"}, {"box", {480, 620, 260, 180}}, {"tail", {610, 905}},
      {"seed", int64_t{4294967296123}}, {"fill", {255, 255, 255}}, {"line", {20, 20, 20}},
      {"text", "え……\n\"本当\"に？"}, {"auto", false}, {"size", 28}, {"color", {20, 20, 20}},
      {"emph_color", {220, 0, 0}}, {"bold", true}, {"font_path", ""}, {"font_index", 2},
      {"shape", "thought"}, {"line_width", 3}, {"tail_width", 26}, {"tail_style", nullptr},
      {"corner_ratio", 0.28}, {"lobe_size", 0.105}, {"spike_depth", 0.7}, {"oval_power", 2.6},
      {"lobes", 0}, {"spikes", 12}, {"text_scale", 1.0}, {"text_scale_y", 1.05}, {"text_dx", -4},
      {"text_dy", 12}};
  EXPECT_EQ(record_file_text("P001.jpg", {make_record(text_rec), make_record(bubble_rec)}),
            fixture("two_records.edits.json"));
}

TEST(RecordFileText, ReadingThenWritingGivesTheSameBytes) {
  for (const char* name : {"two_records.edits.json", "unknown_fields.edits.json"}) {
    const std::string original = fixture(name);
    // Loading returns the records alone, so the base name has to be taken from the fixture
    // separately before the file can be written again.
    const std::string base = ordered_json::parse(original)["base_image"];
    EXPECT_EQ(record_file_text(base, fixture_records(name)), original) << name;
  }
}

TEST(RecordFileText, KeepsUnknownFieldsTheirOrderAndExtremeIntegers) {
  EditList list = fixture_records("unknown_fields.edits.json");
  // Fatal, since list[1] below would read past the end of a shorter list.
  ASSERT_EQ(list.size(), 2u);
  const ordered_json& second = *list[1];
  std::vector<std::string> keys;
  for (auto it = second.begin(); it != second.end(); ++it) keys.push_back(it.key());
  EXPECT_THAT(keys, testing::ElementsAre("shape", "box", "seed", "seed_hi", "text_scale", "version", "path"));
  // These two values sit at the ends of the signed and unsigned 64-bit ranges. UINT64_MAX doesn't
  // fit a signed integer and a double would round it, so reading both back exactly shows that
  // neither conversion took place.
  EXPECT_EQ(second["seed"].get<int64_t>(), INT64_MIN);
  EXPECT_EQ(second["seed_hi"].get<uint64_t>(), UINT64_MAX);
}

TEST(RecordFileText, EmptyListAndEmptyBaseName) {
  EXPECT_EQ(record_file_text("", {}),
            "{\n \"schema\": \"tobirako.studio/1\",\n \"base_image\": \"\",\n \"edits\": []\n}");
}

TEST(RecordFileText, RealNumbersInTheirShortestFormThatReadsBack) {
  struct Case {
    double value;
    const char* text;
  };
  // The pairs around 0.0001 and 1e-05, and around 1e15 and 1e16, pin where the writer changes from
  // plain digits to an exponent. Whole values keep ".0" so that they read back as reals, and -0.0
  // keeps its sign. The last two are the smallest positive double and the largest finite one.
  const Case cases[] = {
      {0.28, "0.28"},
      {1.0, "1.0"},
      {1.05, "1.05"},
      {-2.5, "-2.5"},
      {-0.0, "-0.0"},
      {123456.0, "123456.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      // A number whose usual quick conversion gives 17 digits where 15 do.
      {132.677946505365, "132.677946505365"},
      {0.0001, "0.0001"},
      {1e-05, "1e-05"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {2.5e-228, "2.5e-228"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) EXPECT_EQ(one_value_file(c.value), expected_one_value_file(c.text)) << c.text;
}

TEST(RecordFileText, EveryRealNumberReadsBackExactly) {
  // A fixed seed gives the same sequence on each run, so a failure can be repeated. The random 64
  // bits are used directly as a double, which covers tiny and huge exponents as well as everyday
  // values.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    // JSON has no form for infinity or NaN; the test below covers the refusal of NaN.
    if (!std::isfinite(d)) continue;
    auto back = ordered_json::parse(one_value_file(d))["edits"][0]["v"];
    // Checked before the value, because get<double>() would also accept an integer and hide a
    // missing ".0".
    ASSERT_TRUE(back.is_number_float()) << one_value_file(d);
    double r = back.get<double>();
    // Bits are compared instead of using ==, which treats -0.0 and 0.0 as equal.
    ASSERT_EQ(std::memcmp(&r, &d, sizeof d), 0) << one_value_file(d);
  }
}

TEST(RecordFileText, RefusesWhatCannotBeWrittenFaithfully) {
  // The byte 0xFF can't occur anywhere in valid UTF-8.
  const std::string bad_utf8 = "abc\xff";
  EXPECT_THROW(record_file_text(bad_utf8, {}), std::invalid_argument);
  // The first record is sound, so the message has to point at the second one; records are counted
  // from 1 in it.
  EditList list = {make_record(ordered_json{{"kind", "text"}}), make_record(ordered_json{{"text", bad_utf8}})};
  try {
    record_file_text("P001.jpg", list);
    FAIL() << "no exception";
  } catch (const std::invalid_argument& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("edit record 2"));
    EXPECT_THAT(e.what(), testing::HasSubstr("UTF-8"));
  }
  // Keys are held to the same rule as values.
  EditList bad_key = {make_record(ordered_json{{bad_utf8, 1}})};
  EXPECT_THROW(record_file_text("", bad_key), std::invalid_argument);
  // The JSON library would write NaN as null, which would silently change the value on the next
  // read, so an exception is expected instead.
  EditList nan = {make_record(ordered_json{{"v", std::nan("")}})};
  EXPECT_THROW(record_file_text("", nan), std::invalid_argument);
}

TEST(LoadEditsJson, AnswersForMissingBrokenAndOddFiles) {
  struct Case {
    const char* label;
    const char* content;  // nullptr: no file
    bool gives_list;
    const char* report;   // the start of the one report expected, nullptr for none
  };
  // A missing file, or one whose edits entry is absent or not a list, gives no list and no report.
  // Text that doesn't parse, or a top level that isn't an object, is reported. An empty edits list
  // still counts as a list, so callers can tell "no records" from "nothing read".
  const Case cases[] = {
      {"missing", nullptr, false, nullptr},
      {"not JSON", "{\"edits\": [", false, "⚠️ P001.edits.json を読めません: "},
      {"top level a list", "[1, 2]", false, "⚠️ P001.edits.json を読めません: "},
      {"edits not a list", "{\"edits\": {\"kind\": \"text\"}}", false, nullptr},
      {"no edits", "{\"schema\": \"tobirako.studio/1\"}", false, nullptr},
      {"empty list", "{\"edits\": []}", true, nullptr},
      {"only edits", "{\"edits\": [{\"box\": [1, 2, 3, 4]}]}", true, nullptr},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = (dir / "P001.edits.json").string();
    if (c.content) write_text(path, c.content);
    std::vector<std::string> reports;
    auto list = load_edits_json(path, [&](const std::string& line) { reports.push_back(line); });
    EXPECT_EQ(list.has_value(), c.gives_list) << c.label;
    if (c.report) {
      ASSERT_EQ(reports.size(), 1u) << c.label;
      EXPECT_THAT(reports[0], testing::StartsWith(c.report)) << c.label;
      // Text longer than the expected start means a reason follows the file name.
      EXPECT_GT(reports[0].size(), std::strlen(c.report)) << c.label << ": the error is named";
    } else {
      EXPECT_TRUE(reports.empty()) << c.label;
    }
  }
}

TEST(LoadEditsJson, AFolderInPlaceOfTheFileIsReported) {
  TempDir dir;
  // The path exists but can't be read as a file, so unlike a missing file it must produce a
  // report.
  std::filesystem::create_directory(dir / "P001.edits.json");
  std::vector<std::string> reports;
  auto list = load_edits_json((dir / "P001.edits.json").string(), [&](const std::string& l) { reports.push_back(l); });
  EXPECT_FALSE(list.has_value());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_THAT(reports[0], testing::StartsWith("⚠️ P001.edits.json を読めません: "));
}

TEST(LoadEditsJson, RefusesNestingTooDeepWithOneReport) {
  // A damaged file nesting thousands deep used to be read, and then crashed
  // the editor the first time the list was copied or saved.
  std::vector<std::string> reports;
  auto list = load_edits_json(std::string(VELMORA_TEST_DATA_DIR) + "/records/nested_too_deep.edits.json",
                              [&](const std::string& line) { reports.push_back(line); });
  EXPECT_FALSE(list.has_value());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], "⚠️ nested_too_deep.edits.json を読めません: 入れ子が深すぎます（64 段まで）");

  // Cleared so that the count below covers the second input alone.
  reports.clear();
  const std::string huge = "{\"edits\": [" + std::string(200000, '[') + std::string(200000, ']') + "]}";
  EXPECT_FALSE(edits_from_text(huge, "P001.edits.json", [&](const std::string& l) { reports.push_back(l); }));
  EXPECT_EQ(reports.size(), 1u);
}

TEST(LoadEditsJson, NestingUpToTheBoundReadsAndWritesBackUnchanged) {
  // The top level, the list and the record take three of the 64 levels.
  const std::string deep = std::string(61, '[') + std::string(61, ']');
  const std::string text = record_file_text("P001.jpg", {make_record(ordered_json{{"deep", ordered_json::parse(deep)}})});
  // The callback fails the test on any report, so a list that arrives together with a complaint
  // doesn't pass.
  auto list = edits_from_text(text, "P001.edits.json", [](const std::string& l) { ADD_FAILURE() << l; });
  ASSERT_TRUE(list.has_value());
  EXPECT_EQ(record_file_text("P001.jpg", *list), text);
}

TEST(JsonNesting, CountsBracketsOutsideTextsOnly) {
  struct Case {
    std::string text;
    int limit;
    bool within;
  };
  // In the escaped backslash case the quote after the two backslashes closes the text, so the
  // brackets behind it count: 1 + 2 = 3 levels, over the limit of 2. In the last case four stray
  // closers leave the depth at 0 and three openers bring it to 3; if closers could push it to -4,
  // it would end at -1 and wrongly pass.
  const Case cases[] = {
      {"", 0, true},
      {"[]", 0, false},
      {"[{}]", 2, true},
      {"[{\"a\": []}]", 2, false},
      {"[\"[[[{{{\"]", 1, true},         // brackets in a text
      {"[\"\\\"[[[\"]", 1, true},       // an escaped quote does not end the text
      {"[\"\\\\\", [[]]]", 2, false},  // an escaped backslash does
      {"]]]][[", 2, true},               // stray closers never go below zero
      {"]]]][[[", 2, false},
  };
  for (const Case& c : cases) EXPECT_EQ(json_nesting_within(c.text, c.limit), c.within) << c.text;
}

TEST(LoadLegacyEdits, JoinsFixedThenLetteredAndNamesEveryEarlierFile) {
  TempDir dir;
  write_text(dir / "P003_fixed.jpg", "img");
  write_text(dir / "P003_fixed.edits.json", R"({"edits": [{"n": 1}, {"n": 2}]})");
  write_text(dir / "P003_lettered.png", "img");
  write_text(dir / "P003_lettered.edits.json", R"({"edits": [{"n": 3}]})");
  write_text(dir / "P004_fixed.jpg", "img");  // another page's
  // The images hold just the text "img", so finding them can't depend on decoding them. The page
  // number 3 must leave the P004 file out.
  auto [list, files] = load_legacy_edits(dir.str(), 3, [](const std::string&) {});
  ASSERT_TRUE(list.has_value());
  std::vector<int> order;
  for (const auto& r : *list) order.push_back((*r)["n"].get<int>());
  // The numbers show the joined order: both records of the fixed file, then the lettered one.
  EXPECT_THAT(order, testing::ElementsAre(1, 2, 3));
  EXPECT_THAT(files, testing::ElementsAre((dir / "P003_fixed.jpg").string(), (dir / "P003_fixed.edits.json").string(),
                                          (dir / "P003_lettered.png").string(),
                                          (dir / "P003_lettered.edits.json").string()));
}

TEST(LoadLegacyEdits, NothingWhenTheEarlierFilesHoldNoRecord) {
  TempDir dir;
  write_text(dir / "P003_fixed.jpg", "img");
  write_text(dir / "P003_fixed.edits.json", R"({"edits": []})");
  write_text(dir / "P003_lettered.edits.json", "not json");
  std::vector<std::string> reports;
  auto [list, files] = load_legacy_edits(dir.str(), 3, [&](const std::string& l) { reports.push_back(l); });
  EXPECT_FALSE(list.has_value());
  // The image and both record files exist, yet none is named, because no record came from them.
  // The broken file is still reported, while the empty list passes silently.
  EXPECT_TRUE(files.empty());
  EXPECT_THAT(reports, testing::ElementsAre(testing::StartsWith("⚠️ P003_lettered.edits.json を読めません: ")));
}

}  // namespace
